// The real window moved to monitors of other DPIs: every control laid out
// again from the control table at each one, the client area the table's size,
// the text in the window's font at that DPI; afterwards it converts as before.
// Wine 8 sends no WM_DPICHANGED itself: the test sends what Windows would.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/app_driver.h"
#include "tests/e2e/window_support.h"
#include "window/control_ids.h"
#include "window/controls.h"

namespace tesmira::e2e {
namespace {

class WindowDpi : public testing::Test {
 protected:
  void SetUp() override {
    if (TesmiraExe().empty()) GTEST_SKIP() << "TESMIRA_EXE not given";
  }
};

TEST_F(WindowDpi, FollowsTheMonitorsDpi) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  ASSERT_TRUE(TypeAndEnter(app, L"13.04.1999"));
  const std::wstring words = DefaultWordsOf("13.04.1999");
  ASSERT_TRUE(WaitUntil([&] { return app.Text(kIdMemoText) == words; }));
  HWND memo = app.Control(kIdMemoText);
  UINT dpi = GetDpiForWindow(app.window());  // the system's
  for (const UINT to : {144u, 96u, 192u, 120u}) {
    SCOPED_TRACE(std::to_string(dpi) + " -> " + std::to_string(to));
    ASSERT_TRUE(SendDpiChanged(app.process(), app.window(), dpi, to));
    dpi = to;
    for (const ControlInfo& info : kControls) {
      RECT place = PlaceInParent(app.Control(info.id));
      RECT expected = ScaledPlace(AbsolutePlace96(info), dpi);
      // A drop-down list is as tall as its font makes its field.
      if (info.kind == ControlKind::DropDownList) place.bottom = expected.bottom;
      EXPECT_TRUE(NearlyEqual(place, expected))
          << "control " << info.id << " at " << Describe(place) << ", not " << Describe(expected);
    }
    RECT client{};
    GetClientRect(app.window(), &client);
    EXPECT_TRUE(NearlyEqual(
        client,
        ScaledPlace({0, 0, kMainWindowInfo.clientWidth96, kMainWindowInfo.clientHeight96}, dpi)))
        << "client area " << Describe(client);
    const int expected = InkHeightInFont(memo, dpi);
    int shown = 0;
    EXPECT_TRUE(WaitUntil([&] { return std::abs((shown = InkHeight(memo)) - expected) <= 1; }))
        << "the words are " << shown << " rows tall, not " << expected;
  }

  ASSERT_TRUE(TypeAndEnter(app, L"1.1.2000"));
  EXPECT_TRUE(WaitUntil([&] { return app.Text(kIdMemoText) == DefaultWordsOf("1.1.2000"); }));
  EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == DefaultWordsOf("1.1.2000"); }));
  ASSERT_TRUE(app.Close());
}

}  // namespace
}  // namespace tesmira::e2e
