#include "app/linux/linux_services.h"

#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QDate>
#include <QtCore/QEventLoop>
#include <QtCore/QMetaObject>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

#include "app/linux/qt_text.h"

#ifdef TESMIRA_HAVE_X11_PASTE
#include "shell/paste_x11.h"
#endif
#ifdef TESMIRA_HAVE_WAYLAND_DATA_CONTROL
#include "shell/data_control_wayland.h"
#endif

namespace tesmira {

#ifndef TESMIRA_HAVE_X11_PASTE
class X11Paste {};
#endif

namespace {

#ifdef TESMIRA_HAVE_WAYLAND_DATA_CONTROL
using namespace std::chrono_literals;
// How long the program that owns a selection has to hand its text over.
constexpr std::chrono::milliseconds kOwnerLimit = 1s;
#endif

// A hot key arrives over a connection of its own. Another program that took
// the clipboard just before the key was pressed has told Qt's connection so
// first, but Qt may not have read that yet: it would then answer with its own
// old text. Handling what has arrived (no input) brings Qt up to date.
void TakeNewsOfTheSelections() {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

#ifdef TESMIRA_HAVE_X11_PASTE

using namespace std::chrono_literals;

// How long the user may keep holding the hot key (people hold the modifiers
// a second or more after the key), and how long the window has to ask for
// the words.
constexpr std::chrono::milliseconds kKeysLimit = 10s;
constexpr std::chrono::milliseconds kReadLimit = 2s;

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
using NativeResult = qintptr;
#else
using NativeResult = long;
#endif

// Whether `window` was made by this program: its client's windows share the
// resource-id base of Qt's own.
bool IsOwnWindow(const X11Paste& paste, std::uint32_t window) {
  const QWindowList windows = QGuiApplication::allWindows();
  return std::any_of(windows.begin(), windows.end(), [&](const QWindow* own) {
    return own->handle() != nullptr &&
           paste.SameClient(static_cast<std::uint32_t>(own->winId()), window);
  });
}

// Watches the selection requests Qt's connection receives, from
// construction on, for the target program's read of CLIPBOARD's text.
class PasteWatch final : public QAbstractNativeEventFilter {
 public:
  PasteWatch(const X11Paste& paste, std::uint32_t target) : paste_(paste), target_(target) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~PasteWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
  PasteWatch(const PasteWatch&) = delete;
  PasteWatch& operator=(const PasteWatch&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, NativeResult*) override {
    if (read_ || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_SELECTION_REQUEST) return false;
    if (!paste_.IsPasteRequest(*reinterpret_cast<const xcb_selection_request_event_t*>(event),
                               target_)) {
      return false;
    }
    read_ = true;
    // Qt answers the request once this returns; the wait ends after that.
    QMetaObject::invokeMethod(
        &loop_, [this] { loop_.quit(); }, Qt::QueuedConnection);
    return false;
  }

  // Runs the event loop, without user input, until the request has been
  // answered or `limit` has passed; whether it was.
  bool Wait(std::chrono::milliseconds limit) {
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop_, &QEventLoop::quit);
    timer.start(static_cast<int>(limit.count()));
    if (!read_) loop_.exec(QEventLoop::ExcludeUserInputEvents);
    return read_;
  }

 private:
  const X11Paste& paste_;
  std::uint32_t target_;
  bool read_ = false;
  QEventLoop loop_;
};

#endif  // TESMIRA_HAVE_X11_PASTE

}  // namespace

CalendarDate QtClock::Today() const {
  const QDate today = QDate::currentDate();
  return {today.day(), today.month(), today.year()};
}

std::string QtClipboard::ReadText() {
  if (nextRead_) {
    std::string text = std::move(*nextRead_);
    nextRead_.reset();
    return text;
  }
#ifdef TESMIRA_HAVE_WAYLAND_DATA_CONTROL
  if (dataControl_ != nullptr) {
    return dataControl_->ReadText(WaylandDataControl::Which::Clipboard, kOwnerLimit)
        .value_or(std::string());
  }
#endif
  TakeNewsOfTheSelections();
  return QGuiApplication::clipboard()->text(QClipboard::Clipboard).toStdString();
}

void QtClipboard::WriteText(std::string_view text) {
  nextRead_.reset();
#ifdef TESMIRA_HAVE_WAYLAND_DATA_CONTROL
  if (dataControl_ != nullptr) {
    if (!dataControl_->WriteText(WaylandDataControl::Which::Clipboard, std::string(text))) {
      throw ClipboardError();
    }
    return;
  }
#endif
  QGuiApplication::clipboard()->setText(QtText(text), QClipboard::Clipboard);
}

bool LinuxSelection::Capture() {
#ifdef TESMIRA_HAVE_WAYLAND_DATA_CONTROL
  if (dataControl_ != nullptr) {
    // What the user selected last, in whichever program.
    std::optional<std::string> text;
    if (dataControl_->hasPrimary()) {
      text = dataControl_->ReadText(WaylandDataControl::Which::Primary, kOwnerLimit);
    }
    if (!text || text->empty()) return false;
    clipboard_.SetNextRead(std::move(*text));
    return true;
  }
#endif
  TakeNewsOfTheSelections();
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard->supportsSelection()) return false;
  const QString text = clipboard->text(QClipboard::Selection);
  if (text.isEmpty()) return false;
  clipboard_.SetNextRead(text.toStdString());
  return true;
}

LinuxSelection::LinuxSelection(QtClipboard& clipboard) : clipboard_(clipboard) {}

std::string_view LinuxSelection::PasteUnavailable() const {
  if (!wayland_) return {};
  return "В сеансе Wayland программы не могут нажимать клавиши за пользователя: слова "
         "остаются в буфере обмена, вставьте их сами (Ctrl+V).";
}

LinuxSelection::~LinuxSelection() = default;

void LinuxSelection::AfterPaste(std::function<void()> task) {
  if (pasting_) {
    afterPaste_.push_back(std::move(task));
  } else {
    task();
  }
}

#ifdef TESMIRA_HAVE_X11_PASTE

Pasted LinuxSelection::Replace(std::string_view words, std::string_view previous) {
  if (pasting_ || wayland_ || QGuiApplication::platformName() != QLatin1String("xcb")) {
    return Pasted::NotSent;
  }
  if (paste_ == nullptr) paste_ = std::make_unique<X11Paste>();
  if (!paste_->available()) return Pasted::NotSent;
  const std::optional<X11Paste::Target> target = paste_->FocusedWindow();
  if (!target || IsOwnWindow(*paste_, target->window) ||
      IsTerminalClass(target->instance, target->className)) {
    return Pasted::NotSent;
  }

  pasting_ = true;
  struct Done {
    LinuxSelection& self;
    ~Done() {
      self.pasting_ = false;
      for (std::function<void()>& task : std::exchange(self.afterPaste_, {})) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task),
                                  Qt::QueuedConnection);
      }
    }
  } done{*this};

  // The program goes on meanwhile (its window, the other keys, a request to
  // end); hot keys wait for the paste.
  if (!paste_->WaitForKeysUp(kKeysLimit, [] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      })) {
    return Pasted::KeysHeld;
  }
  PasteWatch watch(*paste_, target->window);
  clipboard_.WriteText(words);
  if (!paste_->SendPaste()) {
    if (!previous.empty()) clipboard_.WriteText(previous);
    return Pasted::NotSent;
  }
  // Not read in time: the words stay, so a late paste still brings them.
  if (!watch.Wait(kReadLimit)) return Pasted::NotTaken;
  if (!previous.empty()) clipboard_.WriteText(previous);
  return Pasted::Taken;
}

#else

Pasted LinuxSelection::Replace(std::string_view, std::string_view) { return Pasted::NotSent; }

#endif

}  // namespace tesmira
