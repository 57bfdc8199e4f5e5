// The frame the display back-ends present is the drawing code's Surface: one type for both, so a
// frame drawn by the screens goes to the display as it is.
#pragma once

#include "ui/fb/surface.hpp"
