// Boost.JSON is used header-only; its compiled parts live in this one translation unit,
// linked into both programs through the ipc library.
#include <boost/json/src.hpp>
