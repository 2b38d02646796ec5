// Pictures from untrusted bytes: GIF, JPEG, PNG and BMP through Qt's image
// reader, under a pixel budget checked before any pixel memory is taken.
//
// Picture bytes come from servers and documents, so a header that claims an
// enormous picture must cost nothing, and damaged bytes must never show as a
// half-decoded picture.
#pragma once

#include <QImage>

#include <cstddef>
#include <optional>
#include <string>

#include "platform/window_system.h"

namespace tovrel::platform {

// Largest decoded picture in bytes (4 per pixel): a 4096 x 4096 photograph
// fits, a header claiming 100,000 x 100,000 pixels is refused at once.
constexpr qint64 kPictureAllocationLimitBytes = 64ll * 1024 * 1024;

// The first frame of the picture in bytes; nullopt when the bytes are no
// picture of a known format, claim more than the limit, or end before the
// picture does (a truncated file).
std::optional<QImage> DecodePicture(const char* bytes, size_t n);

// The same picture as grey levels; false when DecodePicture gives none.
bool DecodeGrayPicture(const char* bytes, size_t n, GrayPicture* picture);

// Why DecodePicture gives nothing for these bytes ("no bytes", "cut short",
// "not a GIF, JPEG, PNG or BMP picture", "claims W x H pixels, more than
// pictures may have", or the decoder's own reason); empty when they decode.
std::string PictureDecodeFailure(const char* bytes, size_t n);

// True when bytes hold the whole of a JPEG, PNG, GIF or BMP file (its end
// marker or its declared size is there); true for other formats, which the
// reader checks itself.
bool PictureBytesComplete(const char* bytes, size_t n);

}  // namespace tovrel::platform
