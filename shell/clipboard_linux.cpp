#include "shell/clipboard_linux.h"

#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QMetaObject>
#include <QtCore/QMimeData>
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

#include "shell/qt_text.h"
#include "engine/conversion.h"

#ifdef TESMIRA_HAVE_X11_PASTE
#include "shell/paste_x11.h"
#endif
#ifdef TESMIRA_HAVE_X11_SELECTIONS
#include "shell/selection_reader_x11.h"
#endif
#ifdef TESMIRA_HAVE_WAYLAND_DATA_CONTROL
#include "shell/data_control_wayland.h"
#endif

namespace tesmira {

#ifndef TESMIRA_HAVE_X11_PASTE
class X11Paste {};
#endif

namespace {

using namespace std::chrono_literals;
// How long the program that owns a selection has to hand its text over.
[[maybe_unused]] constexpr std::chrono::milliseconds kOwnerLimit = 1s;

// The most of the user's clipboard kept to be put back after a paste: a
// formatted page of text in all its formats is far less.
constexpr std::size_t kKeepLimit = 32 << 20;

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
// How long the program that owned the clipboard before may take to notice
// the new owner: to ask about it, or to show that it handled the change
// without asking (most drop their copy at once). One that shows neither
// costs the paste this much when the user copied in it last.
constexpr std::chrono::milliseconds kNoticeLimit = 500ms;
// How long the words stay for a paste that came too late to count.
constexpr std::chrono::milliseconds kLateLimit = 10s;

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
// construction on, for what the target program asks of CLIPBOARD: anything
// at all (it has noticed the new owner), and its text (it pastes).
class PasteWatch final : public QAbstractNativeEventFilter {
 public:
  PasteWatch(const X11Paste& paste, std::uint32_t target) : paste_(paste), target_(target) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~PasteWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
  PasteWatch(const PasteWatch&) = delete;
  PasteWatch& operator=(const PasteWatch&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, NativeResult*) override {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_SELECTION_REQUEST) return false;
    const auto& request = *reinterpret_cast<const xcb_selection_request_event_t*>(event);
    if (!paste_.IsRequestFrom(request, target_)) return false;
    asked_ = true;
    read_ = read_ || paste_.IsPasteRequest(request, target_);
    // Qt answers the request once this returns; the wait ends after that.
    QMetaObject::invokeMethod(
        &loop_, [this] { loop_.quit(); }, Qt::QueuedConnection);
    return false;
  }

  // Run the event loop, without user input, until the target program has
  // asked anything of CLIPBOARD and been answered (WaitNoticed: also once it
  // has shown it handled the loss of CLIPBOARD without asking), or its text
  // (WaitRead), or `limit` has passed; whether it did.
  bool WaitRead(std::chrono::milliseconds limit) {
    return Wait(limit, [this] { return read_; });
  }
  bool WaitNoticed(X11Paste& paste, std::chrono::milliseconds limit) {
    // A program answers about PRIMARY only after the events before the
    // question, its loss of CLIPBOARD among them; answered without having
    // asked about CLIPBOARD, it keeps no copy of its own.
    QTimer poll;
    bool answered = false;
    if (paste.AskOwnerOfPrimary(target_)) {
      QObject::connect(&poll, &QTimer::timeout, &loop_, [&] {
        if (paste.OwnerAnswered()) {
          answered = true;
          loop_.quit();
        }
      });
      poll.start(2);
    }
    const bool done = Wait(limit, [&] { return asked_ || answered; });
    // A question about CLIPBOARD sent just before the answer is on Qt's
    // connection by now: answered here, it still counts.
    if (!asked_ && answered) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return done;
  }

 private:
  template <class Done>
  bool Wait(std::chrono::milliseconds limit, const Done& done) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(static_cast<int>(limit.count()));
    while (!done() && timer.isActive()) {
      QObject::connect(&timer, &QTimer::timeout, &loop_, &QEventLoop::quit,
                       Qt::UniqueConnection);
      loop_.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return done();
  }

  const X11Paste& paste_;
  std::uint32_t target_;
  bool asked_ = false;
  bool read_ = false;
  QEventLoop loop_;
};

#endif  // TESMIRA_HAVE_X11_PASTE

}  // namespace

#ifdef TESMIRA_HAVE_X11_PASTE

// A paste the window did not take in time may still come: the words stay on
// the clipboard for it, and once it has come, or after kLateLimit, the
// clipboard gets the user's text back (unless someone has put something else
// there meanwhile).
class LinuxSelection::LateRestore final : public QAbstractNativeEventFilter {
 public:
  LateRestore(LinuxSelection& owner, std::uint32_t target, std::string words,
              SavedClipboard previous)
      : owner_(owner), target_(target), words_(std::move(words)), previous_(std::move(previous)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Restore(); });
    timer_.start(static_cast<int>(kLateLimit.count()));
  }
  ~LateRestore() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
  LateRestore(const LateRestore&) = delete;
  LateRestore& operator=(const LateRestore&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, NativeResult*) override {
    if (eventType != "xcb_generic_event_t" || owner_.paste_ == nullptr) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_SELECTION_REQUEST) return false;
    if (owner_.paste_->IsPasteRequest(
            *reinterpret_cast<const xcb_selection_request_event_t*>(event), target_)) {
      // Qt answers first; the old text goes back after that.
      timer_.start(0);
    }
    return false;
  }

 private:
  void Restore() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->ownsClipboard() &&
        clipboard->text(QClipboard::Clipboard) == QtText(words_)) {
      owner_.clipboard_.Restore(previous_);
    }
    // Ends this object, from its own timer: after the slot returns.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&owner = owner_] { owner.late_.reset(); },
        Qt::QueuedConnection);
  }

  LinuxSelection& owner_;
  std::uint32_t target_;
  std::string words_;
  SavedClipboard previous_;
  QTimer timer_;
};

#else

class LinuxSelection::LateRestore {};

#endif

QtClipboard::QtClipboard(WaylandDataControl* dataControl, bool x11)
    : dataControl_(dataControl), x11_(x11) {}
QtClipboard::~QtClipboard() = default;

std::optional<std::string> QtClipboard::ReadX11(bool primary) {
#ifdef TESMIRA_HAVE_X11_SELECTIONS
  if (!x11_) return std::nullopt;
  if (x11Reader_ == nullptr) x11Reader_ = std::make_unique<X11SelectionReader>();
  const X11SelectionReader::Result read = x11Reader_->Read(
      primary ? X11SelectionReader::Which::Primary : X11SelectionReader::Which::Clipboard,
      kLongestDateText, kOwnerLimit,
      // This program may own the selection itself: Qt answers meanwhile.
      [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
  switch (read.kind) {
    case X11SelectionReader::Kind::Text:
      return read.text;
    case X11SelectionReader::Kind::TooLong:
      // Far longer than a date: only its length matters.
      return std::string(kLongestDateText + 1, ' ');
    case X11SelectionReader::Kind::None:
      return std::string();
    case X11SelectionReader::Kind::Silent:
      throw ClipboardError();
  }
  return std::string();
#else
  (void)primary;
  return std::nullopt;
#endif
}

std::string QtClipboard::ReadText() {
#ifdef TESMIRA_HAVE_WAYLAND_DATA_CONTROL
  if (dataControl_ != nullptr) {
    return dataControl_->ReadText(WaylandDataControl::Which::Clipboard, kOwnerLimit,
                                  kLongestDateText)
        .value_or(std::string());
  }
#endif
  if (std::optional<std::string> text = ReadX11(false)) return std::move(*text);
  TakeNewsOfTheSelections();
  return QGuiApplication::clipboard()->text(QClipboard::Clipboard).toStdString();
}

void QtClipboard::WriteText(std::string_view text) {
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

SavedClipboard QtClipboard::Save() {
  SavedClipboard saved;
#ifdef TESMIRA_HAVE_WAYLAND_DATA_CONTROL
  if (dataControl_ != nullptr) {  // the text is what data control reads, all of it
    saved.text = dataControl_->ReadText(WaylandDataControl::Which::Clipboard, kOwnerLimit)
                     .value_or(std::string());
    return saved;
  }
#endif
  // An owner that does not answer is found out within the bound, before Qt
  // waits on it for each format.
  (void)ReadX11(false);
  TakeNewsOfTheSelections();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  if (data == nullptr) return saved;
  saved.text = data->text().toStdString();  // all of it: it may be put back alone
  std::size_t kept = 0;
  for (const QString& format : data->formats()) {
    const QByteArray bytes = data->data(format);
    kept += static_cast<std::size_t>(bytes.size());
    if (kept > kKeepLimit) {
      saved.formats.clear();
      saved.whole = false;
      break;
    }
    saved.formats.emplace_back(format.toStdString(), bytes.toStdString());
  }
  return saved;
}

void QtClipboard::Restore(const SavedClipboard& saved) {
  if (saved.formats.empty() || !saved.whole) {
    WriteText(saved.text);
    return;
  }
  auto* data = new QMimeData;  // the clipboard takes it
  for (const auto& [format, bytes] : saved.formats) {
    data->setData(QString::fromStdString(format),
                  QByteArray::fromStdString(bytes));
  }
  QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

std::optional<std::string> LinuxSelection::Capture() {
#ifdef TESMIRA_HAVE_WAYLAND_DATA_CONTROL
  if (WaylandDataControl* dataControl = clipboard_.dataControl()) {
    // What the user selected last, in whichever program.
    std::optional<std::string> text;
    if (dataControl->hasPrimary()) {
      text =
          dataControl->ReadText(WaylandDataControl::Which::Primary, kOwnerLimit, kLongestDateText);
    }
    if (!text || text->empty()) return std::nullopt;
    return text;
  }
#endif
  try {
    if (std::optional<std::string> text = clipboard_.ReadX11(true)) {
      if (text->empty()) return std::nullopt;
      return text;
    }
  } catch (const ClipboardError&) {
    return std::nullopt;  // its owner did not answer in time
  }
  TakeNewsOfTheSelections();
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard->supportsSelection()) return std::nullopt;
  const QString text = clipboard->text(QClipboard::Selection);
  if (text.isEmpty()) return std::nullopt;
  return text.toStdString();
}

LinuxSelection::LinuxSelection(QtClipboard& clipboard, bool wayland)
    : clipboard_(clipboard), wayland_(wayland) {}

std::string_view LinuxSelection::PasteUnavailable() const {
  if (!wayland_) return {};
  return "В сеансе Wayland программы не могут нажимать клавиши за пользователя: слова "
         "остаются в буфере обмена, вставьте их сами (Ctrl+V).";
}

// Without the compositor's data control (GNOME) the selection of another
// program cannot be read: the hot keys bring the window forward and convert
// the clipboard's text, which Qt reads once the window has the focus. The
// words stay in the window: mutter takes a new clipboard owner only with an
// input event newer than the last owner's, and Qt offers its last key or
// click, which the window has not had since the user copied the date.
std::string_view LinuxSelection::FocusNeeded() const {
  if (!wayland_ || clipboard_.dataControl() != nullptr) return {};
  return "На этом рабочем столе программа не может прочитать выделенный текст другой программы: "
         "он не даёт доступа к выделению и буферу обмена без фокуса (протокола data-control в нём "
         "нет). Поэтому по горячим клавишам окно Tesmira выходит вперёд и переводит в слова дату "
         "из буфера обмена: скопируйте её (Ctrl+C) перед нажатием. Положить слова в буфер обмена "
         "он не даёт: они выделены в окне Tesmira, скопируйте их оттуда (Ctrl+C).";
}

LinuxSelection::~LinuxSelection() = default;

#ifdef TESMIRA_HAVE_X11_PASTE

Pasted LinuxSelection::Replace(std::string_view words, const SavedClipboard& previous) {
  if (pasting_ || wayland_ || !clipboard_.x11()) {
    return Pasted::NotSent;
  }
  late_.reset();  // a new paste supersedes a late one
  if (paste_ == nullptr) paste_ = std::make_unique<X11Paste>();
  if (!paste_->available()) return Pasted::NotSent;
  const std::optional<X11Paste::Target> target = paste_->FocusedWindow();
  if (!target || IsOwnWindow(*paste_, target->window) ||
      IsTerminalClass(target->instance, target->className)) {
    return Pasted::NotSent;
  }

  pasting_ = true;
  struct Done {
    bool& pasting;
    ~Done() { pasting = false; }
  } done{pasting_};

  // The program goes on meanwhile (its window, the other keys, a request to
  // end); the window logic holds hot keys back until the paste is done.
  if (!paste_->WaitForKeysUp(kKeysLimit, [] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      })) {
    return Pasted::KeysHeld;
  }
  // The target's program owned the clipboard (the user copied there last):
  // it may paste its own copy until it has asked the new owner about it.
  const xcb_window_t owner = paste_->ClipboardOwner();
  const bool ownCopy = owner != XCB_NONE && paste_->SameProgram(owner, target->window);
  PasteWatch watch(*paste_, target->window);
  clipboard_.WriteText(words);
  if (ownCopy) static_cast<void>(watch.WaitNoticed(*paste_, kNoticeLimit));
  if (!paste_->SendPaste()) {
    if (!previous.text.empty()) clipboard_.Restore(previous);
    return Pasted::NotSent;
  }
  if (!watch.WaitRead(kReadLimit)) {
    // A late paste still brings the words; the user's text comes back after.
    if (!previous.text.empty()) {
      late_ = std::make_unique<LateRestore>(*this, target->window, std::string(words), previous);
    }
    return Pasted::NotTaken;
  }
  if (!previous.text.empty()) clipboard_.Restore(previous);
  return Pasted::Taken;
}

#else

Pasted LinuxSelection::Replace(std::string_view, const SavedClipboard&) { return Pasted::NotSent; }

#endif

}  // namespace tesmira
