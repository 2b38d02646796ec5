/*
 * Compares a screen picture with a reference file, pixel by pixel, and leaves evidence beside the
 * reference when they differ. The checks run in order: the screen's picture must load, a rewrite
 * then replaces the reference and ends there, and otherwise the reference must exist, load and
 * have the same size before pixels are counted. Each early return carries either a match or a
 * failure text.
 */
#include "shell/screenshot_compare.h"

#include <QFile>
#include <QImage>

namespace tovrel {
namespace {

// "shots/a.png" becomes "shots/a", so its companions are "shots/a.actual.png" and
// "shots/a.diff.png". The match is case-sensitive, and other names are kept whole.
std::string WithoutPng(const std::string& path) {
  const std::string kPng = ".png";
  return path.size() > kPng.size() && path.compare(path.size() - kPng.size(), kPng.size(), kPng) == 0
             ? path.substr(0, path.size() - kPng.size())
             : path;
}

QString Q(const std::string& path) { return QString::fromLocal8Bit(path.c_str()); }

}  // namespace

std::string ActualPictureFor(const std::string& reference) { return WithoutPng(reference) + ".actual.png"; }
std::string DiffPictureFor(const std::string& reference) { return WithoutPng(reference) + ".diff.png"; }

PictureComparison CompareWithReference(const std::string& actualFile, const std::string& reference, long allowed,
                                       ReferenceUpdate update) {
  PictureComparison result;
  // Both pictures are brought to 32-bit ARGB because the loop below reads their rows as QRgb
  // values. A file that does not load stays a null image through the conversion.
  const QImage actual = QImage(Q(actualFile)).convertToFormat(QImage::Format_ARGB32);
  if (actual.isNull()) {
    result.failure = "the screen's picture could not be taken";
    return result;
  }
  if (update == ReferenceUpdate::kRewrite) {
    if (!actual.save(Q(reference), "PNG")) {
      result.failure = "cannot write the reference " + reference;
      return result;
    }
    // Pictures left by an earlier failure no longer describe the new reference.
    QFile::remove(Q(ActualPictureFor(reference)));
    QFile::remove(Q(DiffPictureFor(reference)));
    result.matched = true;
    return result;
  }
  if (!QFile::exists(Q(reference))) {
    actual.save(Q(ActualPictureFor(reference)), "PNG");
    result.failure = "no reference picture " + reference + " (the screen is in " + ActualPictureFor(reference) +
                     "; --update-screenshots writes the reference)";
    return result;
  }
  const QImage wanted = QImage(Q(reference)).convertToFormat(QImage::Format_ARGB32);
  if (wanted.isNull()) {
    result.failure = reference + " is not a picture";
    return result;
  }
  if (wanted.size() != actual.size()) {
    actual.save(Q(ActualPictureFor(reference)), "PNG");
    // Every pixel counts as differing, and the allowance is not consulted: a 320x240 screen gives
    // 76800.
    result.differing = static_cast<long>(actual.width()) * actual.height();
    result.failure = "the screen is " + std::to_string(actual.width()) + "x" + std::to_string(actual.height()) +
                     ", " + reference + " is " + std::to_string(wanted.width()) + "x" +
                     std::to_string(wanted.height()) + " (the screen is in " + ActualPictureFor(reference) + ")";
    return result;
  }
  QImage diff(actual.size(), QImage::Format_ARGB32);
  for (int y = 0; y < actual.height(); ++y) {
    const QRgb* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
    const QRgb* w = reinterpret_cast<const QRgb*>(wanted.constScanLine(y));
    QRgb* d = reinterpret_cast<QRgb*>(diff.scanLine(y));
    for (int x = 0; x < actual.width(); ++x) {
      // The comparison is exact and includes alpha, so a change of one step in one channel counts
      // as a whole pixel.
      if (a[x] != w[x]) {
        ++result.differing;
        d[x] = qRgba(255, 0, 0, 255);
      } else {
        // The unchanged picture, faded, so that the red stands out where it lies.
        const int grey = 160 + qGray(a[x]) * 95 / 255;
        // Grey runs from 160 for black to 255 for white; a qGray of 128 gives 160 + 47 = 207.
        d[x] = qRgba(grey, grey, grey, 255);
      }
    }
  }
  // The limit is inclusive, and an allowance of 0 demands identical pictures.
  if (result.differing <= allowed) {
    // What an earlier failure left stays: another file may compare with the
    // same reference at the same time and have just written it.
    result.matched = true;
    return result;
  }
  actual.save(Q(ActualPictureFor(reference)), "PNG");
  diff.save(Q(DiffPictureFor(reference)), "PNG");
  result.failure = std::to_string(result.differing) + " pixels differ from " + reference + " (" +
                   std::to_string(allowed) + " allowed); the screen is in " + ActualPictureFor(reference) +
                   ", the differences in " + DiffPictureFor(reference);
  return result;
}

}  // namespace tovrel
