#include "media/image_object.h"

#include <algorithm>
#include <string>
#include <vector>

#include "forms/control_objects.h"
#include "media/image_element.h"
#include "media/image_text.h"

namespace tovrel {
namespace {

// The bytes of argument 0 as the picture methods take them: a Buffer's bytes,
// a string's characters, else the argument's text; cut to argument 1 (a
// count, truncated; a negative or missing count takes nothing).
std::string LeadingBytes(const HostCall& call) {
  std::vector<char> bytes;
  if (!call.ArgBytes(0, &bytes)) {
    std::string text = call.ArgText(0);
    bytes.assign(text.begin(), text.end());
  }
  int count = TruncateToInt(call.ArgNumber(1));
  size_t n = count > 0 ? std::min(bytes.size(), static_cast<size_t>(count)) : 0;
  return std::string(bytes.data(), n);
}

// Arguments are read before the element: converting them may run script.
void ImageSetImageData(HostCall& call) {
  std::string bytes = LeadingBytes(call);
  Resize resize = call.ArgCount() > 2 && TruncateToInt(call.ArgNumber(2)) != 0 ? Resize::kYes : Resize::kNo;
  if (DomNode* node = GetHostRecord(call)) SetPictureBytes(node, bytes.data(), bytes.size(), resize);
}

void ImageRemoveImageData(HostCall& call) {
  if (DomNode* node = GetHostRecord(call)) SetPictureBytes(node, nullptr, 0, Resize::kNo);
}

void ImageEncodeImageData(HostCall& call) {
  std::string bytes = LeadingBytes(call);
  if (GetHostRecord(call) != nullptr) call.ReturnText(EncodeImageData(bytes));
}

// The inverse of EncodeImageData: the first length characters of the text
// as a Buffer of the bytes they encode.
void ImageDecodeImageData(HostCall& call) {
  std::string text = LeadingBytes(call);
  if (GetHostRecord(call) == nullptr) return;
  std::vector<char> bytes = DecodeImageData(text);
  call.ReturnBuffer(bytes.data(), bytes.size());
}

constexpr HostMethod kImageMethods[] = {
    {"SetImageData", ImageSetImageData, 2, 3, "nothing"},
    {"RemoveImageData", ImageRemoveImageData, 0, 0, "nothing"},
    {"EncodeImageData", ImageEncodeImageData, 2, 2, "string: the encoded picture bytes"},
    {"DecodeImageData", ImageDecodeImageData, 2, 2, "nothing"},
    {"SetVisible", ComponentSetVisible, 1, 1, "nothing"},
};

}  // namespace

const HostTable& ImageClassTable() {
  static constexpr HostTable table{"image", HostObjectKind::kClass, kImageMethods};
  return table;
}

}  // namespace tovrel
