#include "platform/date_dialog.h"

#include <utility>

#include "platform/blocking_wait.h"
#include "platform/platform_state.h"

namespace tovrel::platform {
namespace {

DateDialogPresenter& Presenter() { return PlatformPart().datePresenter; }

}  // namespace

void SetDateDialogPresenter(DateDialogPresenter presenter) { Presenter() = std::move(presenter); }

DateDialogPresenter GetDateDialogPresenter() { return Presenter(); }

DateDialogAnswer RunDateDialog(const DateDialogRequest& request) {
  if (!Presenter()) return {};
  // A copy: the presenter may replace itself while its dialog runs.
  DateDialogPresenter presenter = Presenter();
  // The user choosing a day is no time of the script that moved the focus.
  BlockingWait userChooses;
  return presenter(request);
}

}  // namespace tovrel::platform
