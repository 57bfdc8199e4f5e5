#include "ui/text/ui_text.hpp"

namespace quavermix::ui {
namespace {

constexpr std::string_view kTexts[2][kTextCount] = {
    {
        "Trang chủ",  // TabHome
        "Thư viện",  // TabLibrary
        "Tìm kiếm",  // TabSearch
        "Đang phát",  // TabNowPlaying
        "Cài đặt",  // TabSettings
        "Đang khởi động trình phát…",  // StartingPlayer
        "Nếu lâu hơn vài giây, xem daemon.log trong thư mục app.",  // StartingHint
        "Kết nối tài khoản Spotify",  // ConnectTitle
        "Lần đầu dùng, hãy chọn máy này từ app Spotify trên điện thoại. Máy sẽ nhớ đăng nhập cho những lần sau.",  // ConnectIntro
        "Mở Spotify trên điện thoại, cùng mạng WiFi với máy",  // ConnectStepOpenApp
        "Phát một bài bất kỳ, chạm biểu tượng thiết bị",  // ConnectStepPlaySong
        "Chọn thiết bị này",  // ConnectStepPickDevice
        "Đang chờ kết nối…",  // WaitingForPhone
        "Đang kết nối Spotify…",  // ConnectingSpotify
        "Tên thiết bị",  // DeviceName
        "Chưa có bài nào đang phát",  // NothingPlaying
        "Chọn bài trong Thư viện hoặc Tìm kiếm trên máy này, hoặc chọn phát từ điện thoại.",  // NothingPlayingHint
        "Đang phát trên",  // PlayingOn
        "Nội dung từ Spotify",  // ContentFromSpotify
        "Menu",  // MenuTitle
        "Thoát, nhạc vẫn chạy",  // MenuExitKeepPlaying
        "Về màn hình chính TrimUI; nhạc tiếp tục phát nền",  // MenuExitKeepPlayingHint
        "Tắt nhạc và thoát",  // MenuStopAndExit
        "Dừng phát nhạc và đóng hẳn trình phát",  // MenuStopAndExitHint
        "Cài đặt",  // MenuSettings
        "Âm thanh, thiết bị, ngôn ngữ, tài khoản",  // MenuSettingsHint
        "Quay lại",  // MenuBack
        "Đóng menu",  // MenuBackHint
        "Quay lại",  // HintBack
        "Thoát",  // HintExit
        "Đang phát",  // HintNowPlaying
        "Phát / Tạm dừng",  // HintPlayPause
        "Menu",  // HintMenu
        "Bài trước / tiếp",  // HintPrevNext
        "Tua 10 giây",  // HintSeek
        "Ngẫu nhiên / Lặp",  // HintShuffleRepeat
        "Chọn",  // HintSelect
        "Xác nhận",  // HintConfirm
        "Đóng menu",  // HintCloseMenu
        "Ngẫu nhiên",  // ModeShuffle
        "Lặp danh sách",  // ModeRepeatAll
        "Lặp một bài",  // ModeRepeatOne
        "Tắt ngẫu nhiên và lặp",  // ModeOff
        "Podcast",  // Podcast
        "Đang tải…",  // Loading
        "Playlist",  // CategoryPlaylists
        "Đã thích",  // CategoryLikedSongs
        "Album",  // CategoryAlbums
        "Chưa có gì ở đây",  // NothingHere
        "Đã thích",  // ToastLiked
        "Đã bỏ thích",  // ToastUnliked
        "Đổi danh mục",  // HintSwitchCategory
        "Mở / Phát",  // HintOpenPlay
        "Thích",  // HintLike
        "Gõ",  // HintType
        "Xoá 1 ký tự",  // HintDeleteChar
        "Hàng đợi",  // HintQueue
        "Đóng",  // HintClose
        "Nhập từ khoá để tìm…",  // SearchPrompt
        "CÁCH",  // KeySpace
        "XOÁ",  // KeyDelete
        "TÌM",  // KeyGo
        "Không tìm thấy",  // NoResults
        "Tìm gần đây",  // RecentSearches
        "Hàng đợi",  // QueueTitle
        "Chưa phát gì từ Thư viện/Tìm kiếm trên máy này",  // QueueEmpty
        "Đầu ra âm thanh",  // SettingOutput
        "Tự động",  // OutputAutomatic
        "Không tìm thấy thiết bị nào khác ngoài tự động",  // NoOtherOutputs
        "Đã áp dụng",  // ToastApplied
        "Hẹn giờ tắt",  // SettingSleepTimer
        "Chất lượng âm thanh",  // SettingQuality
        "Bình thường",  // QualityNormal
        "Cao",  // QualityHigh
        "Rất cao",  // QualityVeryHigh
        "Tắt",  // Off
        "Ngôn ngữ",  // SettingLanguage
        "còn",  // TimeLeft
        "Chào buổi sáng",  // GreetingMorning
        "Chào buổi chiều",  // GreetingAfternoon
        "Chào buổi tối",  // GreetingEvening
        "Nghe gần đây",  // SectionRecent
        "Được đề xuất cho hôm nay",  // SectionMadeForToday
        "Lấy cảm hứng từ hoạt động gần đây của bạn · phát radio của bài",  // NoteMadeForToday
        "Âm nhạc không ngừng dựa trên những bài hát và nghệ sĩ yêu thích của bạn",  // NoteArtistRadio
        "Tuyển tập nhạc hay nhất của các nghệ sĩ",  // SectionBestOf
        "Tập hợp các bài hát hàng đầu của một nghệ sĩ",  // NoteBestOf
        "Album dành cho bạn",  // SectionAlbumsForYou
        "Từ những nghệ sĩ bạn nghe nhiều",  // NoteAlbumsForYou
        "TUYỂN TẬP",  // BadgeBestOf
        "Mới từ nghệ sĩ bạn nghe",  // SectionNewFromArtists
        "Đài phát đề xuất",  // SectionArtistRadio
        "Top bài hát của bạn",  // SectionTopTracks
        "Nghệ sĩ hàng đầu",  // SectionTopArtists
        "Playlist của bạn",  // SectionPlaylists
        "Album đã lưu",  // SectionAlbums
        "Nghệ sĩ bạn theo dõi",  // SectionFollowedArtists
        "Phát",  // HintPlay
        "Chi tiết",  // HintDetails
        "Làm mới",  // HintRefresh
    },
    {
        "Home",  // TabHome
        "Library",  // TabLibrary
        "Search",  // TabSearch
        "Now playing",  // TabNowPlaying
        "Settings",  // TabSettings
        "Starting the player…",  // StartingPlayer
        "If this takes more than a few seconds, check daemon.log in the app folder.",  // StartingHint
        "Connect your Spotify account",  // ConnectTitle
        "The first time, pick this device in the Spotify app on your phone. It remembers the login afterwards.",  // ConnectIntro
        "Open Spotify on your phone, on the same WiFi",  // ConnectStepOpenApp
        "Play any song and tap the devices icon",  // ConnectStepPlaySong
        "Pick this device",  // ConnectStepPickDevice
        "Waiting for your phone…",  // WaitingForPhone
        "Connecting to Spotify…",  // ConnectingSpotify
        "Device name",  // DeviceName
        "Nothing playing yet",  // NothingPlaying
        "Pick something in Library or Search on this device, or play from your phone.",  // NothingPlayingHint
        "Playing on",  // PlayingOn
        "Content from Spotify",  // ContentFromSpotify
        "Menu",  // MenuTitle
        "Exit, keep music playing",  // MenuExitKeepPlaying
        "Back to the TrimUI home screen; music keeps playing",  // MenuExitKeepPlayingHint
        "Stop music and exit",  // MenuStopAndExit
        "Stop playback and close the player completely",  // MenuStopAndExitHint
        "Settings",  // MenuSettings
        "Audio, device, language, account",  // MenuSettingsHint
        "Back",  // MenuBack
        "Close the menu",  // MenuBackHint
        "Back",  // HintBack
        "Exit",  // HintExit
        "Now playing",  // HintNowPlaying
        "Play / Pause",  // HintPlayPause
        "Menu",  // HintMenu
        "Prev / Next",  // HintPrevNext
        "Seek 10 s",  // HintSeek
        "Shuffle / Repeat",  // HintShuffleRepeat
        "Select",  // HintSelect
        "Confirm",  // HintConfirm
        "Close menu",  // HintCloseMenu
        "Shuffle",  // ModeShuffle
        "Repeat all",  // ModeRepeatAll
        "Repeat one",  // ModeRepeatOne
        "Shuffle and repeat off",  // ModeOff
        "Podcast",  // Podcast
        "Loading…",  // Loading
        "Playlists",  // CategoryPlaylists
        "Liked songs",  // CategoryLikedSongs
        "Albums",  // CategoryAlbums
        "Nothing here yet",  // NothingHere
        "Liked",  // ToastLiked
        "Unliked",  // ToastUnliked
        "Switch category",  // HintSwitchCategory
        "Open / Play",  // HintOpenPlay
        "Like",  // HintLike
        "Type",  // HintType
        "Delete a character",  // HintDeleteChar
        "Queue",  // HintQueue
        "Close",  // HintClose
        "Type something to search…",  // SearchPrompt
        "SPACE",  // KeySpace
        "DEL",  // KeyDelete
        "GO",  // KeyGo
        "No results",  // NoResults
        "Recent searches",  // RecentSearches
        "Queue",  // QueueTitle
        "Nothing played from Library/Search on this device yet",  // QueueEmpty
        "Audio output",  // SettingOutput
        "Automatic",  // OutputAutomatic
        "No other devices found besides automatic",  // NoOtherOutputs
        "Applied",  // ToastApplied
        "Sleep timer",  // SettingSleepTimer
        "Audio quality",  // SettingQuality
        "Normal",  // QualityNormal
        "High",  // QualityHigh
        "Very high",  // QualityVeryHigh
        "Off",  // Off
        "Language",  // SettingLanguage
        "left",  // TimeLeft
        "Good morning",  // GreetingMorning
        "Good afternoon",  // GreetingAfternoon
        "Good evening",  // GreetingEvening
        "Jump back in",  // SectionRecent
        "Recommended for today",  // SectionMadeForToday
        "Inspired by your recent activity · plays the song's radio",  // NoteMadeForToday
        "Endless music based on the songs and artists you love",  // NoteArtistRadio
        "Best of your artists",  // SectionBestOf
        "An artist's most played songs",  // NoteBestOf
        "Albums for you",  // SectionAlbumsForYou
        "From the artists you play most",  // NoteAlbumsForYou
        "BEST OF",  // BadgeBestOf
        "New from your artists",  // SectionNewFromArtists
        "Recommended stations",  // SectionArtistRadio
        "Your top tracks",  // SectionTopTracks
        "Your top artists",  // SectionTopArtists
        "Your playlists",  // SectionPlaylists
        "Saved albums",  // SectionAlbums
        "Artists you follow",  // SectionFollowedArtists
        "Play",  // HintPlay
        "Details",  // HintDetails
        "Refresh",  // HintRefresh
    },
};

}  // namespace

std::string_view ui_text(Lang lang, TextId id) {
  const auto l = static_cast<std::uint8_t>(lang), i = static_cast<std::uint8_t>(id);
  if (l > 1 || i >= kTextCount) return {};
  return kTexts[l][i];
}

}  // namespace quavermix::ui
