/*
 * Asks the desktop portal over D-Bus for the program's hot keys and passes their presses on.
 * Register collects wishes in wanted_ and schedules one Bind, which creates the session or, when
 * there is one, binds the shortcuts in it. Both go through Request, which parks a continuation in
 * pending_ until OnResponse finds it by the request's object path. The answers fill session_ and
 * bound_, from which Report and DesktopBound build what the user is told, and Finish delivers the
 * outcome text once. Everything is asynchronous and relies on a running Qt event loop.
 */
#include "shell/hotkeys_wayland.h"

#include <QtCore/QTimer>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>

#include <algorithm>
#include <string>
#include <utility>

#include "window/hot_key_table.h"

namespace {

// One entry of the portal's a(sa{sv}) shortcut lists.
struct PortalShortcut {
  QString id;
  QVariantMap properties;
};
using PortalShortcuts = QList<PortalShortcut>;

}  // namespace

// The macro specialises a Qt template and has to stand at global scope, so the unnamed namespace
// is closed around it.
Q_DECLARE_METATYPE(PortalShortcut)
Q_DECLARE_METATYPE(PortalShortcuts)

namespace {

// Writes one (sa{sv}) structure. The field order is the wire format and must match the reading
// operator below; Qt applies the pair to each element when it converts the whole list.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
  argument.beginStructure();
  argument << shortcut.id << shortcut.properties;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
  argument.beginStructure();
  argument >> shortcut.id >> shortcut.properties;
  argument.endStructure();
  return argument;
}

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
// KDE names the component of the program's shortcuts after it.
const QString kSessionToken = QStringLiteral("tesmira");

// What each shortcut does, as the desktop's settings list it.
std::string Description(tesmira::HotKey key) {
  return std::string(tesmira::HotKeyRowOf(key).description);
}

// The spellings are XKB keysym names, so case and underscore matter ("space", "Page_Up"). Null
// means the key has no name here, and PortalTrigger then treats it as a letter or digit.
const char* KeyName(tesmira::Key key) {
  switch (key) {
    case tesmira::Key::Insert:
      return "Insert";
    case tesmira::Key::Delete:
      return "Delete";
    case tesmira::Key::Home:
      return "Home";
    case tesmira::Key::End:
      return "End";
    case tesmira::Key::PageUp:
      return "Page_Up";
    case tesmira::Key::PageDown:
      return "Page_Down";
    case tesmira::Key::Pause:
      return "Pause";
    case tesmira::Key::Space:
      return "space";
    default:
      return nullptr;
  }
}

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// A session's object path: portals send it as an object path, older ones as
// a string.
QString SessionHandle(const QVariant& handle) {
  // A missing handle arrives as an invalid variant and comes out as an empty string, which
  // SessionCreated takes as a refusal.
  return handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path()
                                              : handle.toString();
}

// The commands that stand in for the keys where the desktop binds none.
constexpr const char* kTriggerCommands =
    "«tesmira --trigger selection» (дата из выделенного текста), «tesmira --trigger "
    "clipboard» (дата из буфера обмена) и «tesmira --trigger restore» (окно программы)";

}  // namespace

namespace tesmira {

std::string PortalTrigger(const KeyChord& chord) {
  const int key = static_cast<int>(chord.key);
  const int first = static_cast<int>(Key::F1);
  const bool functionKey = key >= first && key <= static_cast<int>(Key::F24);
  unsigned modifiers = chord.modifiers;
  // Ctrl and Alt are both cleared and Win is set, while Shift stays: Ctrl+Alt+Shift+F10 ends up as
  // "SHIFT+LOGO+F10". A chord that already has Win keeps it once.
  if (ConsoleSwitch(chord)) modifiers = (modifiers & ~(kCtrl | kAlt)) | kWin;
  std::string text;
  if ((modifiers & kCtrl) != 0) text += "CTRL+";
  if ((modifiers & kAlt) != 0) text += "ALT+";
  if ((modifiers & kShift) != 0) text += "SHIFT+";
  if ((modifiers & kWin) != 0) text += "LOGO+";
  if (functionKey) {
    text += "F" + std::to_string(key - first + 1);
  } else if (const char* name = KeyName(chord.key)) {
    text += name;
  } else {
    // Relies on the Key values of letters and digits being their character codes. A new named key
    // must therefore be added to KeyName, or its number would be sent as a character.
    text += static_cast<char>(key);  // a letter or a digit
  }
  return text;
}

bool ConsoleSwitch(const KeyChord& chord) {
  // Counts from F1 as 1, so F12 gives 12 and is taken while F13 gives 13 and is not; this needs
  // the function keys to be consecutive in Key. Masking the modifiers leaves Shift and Win out of
  // the decision.
  const int n = static_cast<int>(chord.key) - static_cast<int>(Key::F1) + 1;
  return (chord.modifiers & (kCtrl | kAlt)) == (kCtrl | kAlt) && n >= 1 && n <= 12;
}

// Sorts the shortcuts into those with a key and those without. The list of unassigned ones is
// shown only beside at least one working key; when none works, the text gives the commands to bind
// instead. One replaced chord is enough to add the note about consoles, whether or not the desktop
// gave it a key.
std::string PortalReport(const std::vector<BoundShortcut>& shortcuts) {
  std::string working;
  std::string unbound;
  bool replaced = false;
  for (const BoundShortcut& shortcut : shortcuts) {
    if (!shortcut.trigger.empty()) {
      working += shortcut.trigger + " — " + Description(shortcut.key) + "\n";
    } else {
      unbound += std::string("не назначена: ") + Description(shortcut.key) + "\n";
    }
    replaced = replaced || shortcut.replaced;
  }
  std::string text;
  if (working.empty()) {
    text =
        "В этом сеансе Wayland горячие клавиши программе назначает рабочий стол, и он не "
        "назначил ни одной. Назначьте их в его настройках, в разделе комбинаций клавиш "
        "(Tesmira), или привяжите клавиши к командам ";
    text += kTriggerCommands;
    text += ".";
  } else {
    text = "В этом сеансе Wayland горячие клавиши программе назначает рабочий стол. Работают:\n" +
           working + unbound +
           "Изменить их можно в настройках рабочего стола, в разделе комбинаций клавиш "
           "(Tesmira).";
  }
  if (replaced) {
    text +=
        "\nCtrl+Alt+F1…F12 в Wayland переключают консоли и до программ не доходят, поэтому "
        "вместо Ctrl+Alt из настроек программы рабочему столу предложена клавиша Win.";
  }
  return text;
}

PortalHotKeys::PortalHotKeys(Pressed onPressed, Outcome onOutcome)
    : onPressed_(std::move(onPressed)), onOutcome_(std::move(onOutcome)) {
  // Both types must be known to QtDBus before a list of them can be sent or read, so this comes
  // before any request.
  qDBusRegisterMetaType<PortalShortcut>();
  qDBusRegisterMetaType<PortalShortcuts>();
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Subscribed before a session exists. The signals name their session, and the handlers compare
  // it with session_.
  bus.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
              SLOT(OnActivated(QDBusMessage)));
  bus.connect(kService, kPath, kInterface, QStringLiteral("ShortcutsChanged"), this,
              SLOT(OnShortcutsChanged(QDBusMessage)));
}

PortalHotKeys::~PortalHotKeys() {
  // The desktop keeps the user's keys; only this run's session ends.
  if (!session_.isEmpty()) {
    // NoBlock sends the call without waiting for an answer, so a slow desktop does not hold up the
    // program's exit.
    QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(kService, session_,
                                       QStringLiteral("org.freedesktop.portal.Session"),
                                       QStringLiteral("Close")),
        QDBus::NoBlock);
  }
}

// The words are literals, so their text ends in a NUL.
const char* PortalHotKeys::ShortcutId(HotKey key) { return HotKeyWord(key).data(); }

bool PortalHotKeys::Register(HotKey key, const KeyChord& chord) {
  if (std::any_of(wanted_.begin(), wanted_.end(),
                  [&](const Wanted& w) { return w.key == key && w.chord == chord; })) {
    return true;
  }
  // A key has at most one entry. A changed chord replaces the old one and moves to the end, which
  // is also its place in the reported text.
  wanted_.erase(std::remove_if(wanted_.begin(), wanted_.end(),
                               [key](const Wanted& w) { return w.key == key; }),
                wanted_.end());
  wanted_.push_back({key, chord});
  // The window registers its keys one after another: one binding for all.
  if (!std::exchange(bindScheduled_, true)) {
    // A zero timer fires once control is back in the event loop, so three calls in a row lead to
    // one Bind that sees all three chords. The flag is cleared before Bind, so a later change of
    // chord can schedule another. With this object as context the timer does not fire after its
    // destruction.
    QTimer::singleShot(0, this, [this] {
      bindScheduled_ = false;
      Bind();
    });
  }
  return true;
}

// The entry stays in wanted_, so registering the same chord again afterwards finds it there and
// sends nothing to the desktop.
void PortalHotKeys::Unregister(HotKey key) { (void)key; }

std::optional<DesktopHotKeys> PortalHotKeys::DesktopBound() const {
  DesktopHotKeys keys;
  if (session_.isEmpty()) {
    keys.whereToChange = std::string(
                             "Рабочий стол не назначает программе клавиш. Привяжите клавиши в его "
                             "настройках к командам ") +
                         kTriggerCommands + ".";
    return keys;
  }
  for (const Wanted& w : wanted_) {
    const auto it = bound_.find(ShortcutId(w.key));
    // A shortcut the desktop lists without a key has an empty trigger and is left out, just like
    // one it does not list.
    if (it != bound_.end() && !it->second.empty()) keys.bound[w.key] = it->second;
  }
  keys.whereToChange =
      "Клавиши назначает рабочий стол: изменить их можно в его настройках, в разделе сочетаний "
      "клавиш (Tesmira).";
  return keys;
}

QVariant PortalHotKeys::ShortcutList() const {
  PortalShortcuts list;
  for (const Wanted& w : wanted_) {
    list.push_back(
        {Text(ShortcutId(w.key)),
         {{QStringLiteral("description"), Text(Description(w.key).c_str())},
          {QStringLiteral("preferred_trigger"), QString::fromStdString(PortalTrigger(w.chord))}}});
  }
  return QVariant::fromValue(list);
}

// Runs up to twice for a first binding: without a session it creates one, and SessionCreated calls
// it again if the answer lacks a wanted shortcut. The second time session_ is set, so it takes the
// BindShortcuts branch.
void PortalHotKeys::Bind() {
  if (!session_.isEmpty()) {
    Request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(session_)), ShortcutList(), QString()}, {},
            [this](unsigned response, const QVariantMap& results) {
              // A response of 0 means success. On any other value bound_ keeps what it had, and
              // the report is made from that.
              if (response == 0) TakeBound(results.value(QStringLiteral("shortcuts")));
              Finish(Report());
            });
    return;
  }
  Request(
      QStringLiteral("CreateSession"), {},
      {{QStringLiteral("session_handle_token"), kSessionToken},
       {QStringLiteral("shortcuts"), ShortcutList()}},
      [this](unsigned response, const QVariantMap& results) { SessionCreated(response, results); });
}

void PortalHotKeys::SessionCreated(unsigned response, const QVariantMap& results) {
  session_ = SessionHandle(results.value(QStringLiteral("session_handle")));
  if (response != 0 || session_.isEmpty()) {
    // Cleared because a refused request may still have carried a handle, and the other methods
    // take a non-empty session_ as a working session.
    session_.clear();
    Finish(std::string("Горячие клавиши в этом сеансе Wayland не работают: рабочий стол "
                       "отказал программе в них. Привяжите клавиши в его настройках к командам ") +
           kTriggerCommands + ".");
    return;
  }
  TakeBound(results.value(QStringLiteral("shortcuts")));
  // Looks for the id, not for a key: a shortcut the desktop knows but has given no trigger counts
  // as there, so it causes no further request.
  const bool allThere = std::all_of(wanted_.begin(), wanted_.end(), [this](const Wanted& w) {
    return bound_.count(ShortcutId(w.key)) != 0;
  });
  if (allThere) {
    Finish(Report());
  } else {
    Bind();
  }
}

void PortalHotKeys::TakeBound(const QVariant& shortcuts) {
  // An answer without a list leaves the earlier bindings alone. A list that did come replaces them
  // entirely, so shortcuts it omits no longer count as bound.
  if (!shortcuts.isValid()) return;
  const PortalShortcuts list = qdbus_cast<PortalShortcuts>(shortcuts);
  bound_.clear();
  for (const PortalShortcut& shortcut : list) {
    bound_[shortcut.id.toStdString()] =
        shortcut.properties.value(QStringLiteral("trigger_description")).toString().toStdString();
  }
}

std::string PortalHotKeys::Report() const {
  std::vector<BoundShortcut> shortcuts;
  for (const Wanted& w : wanted_) {
    const auto it = bound_.find(ShortcutId(w.key));
    shortcuts.push_back(
        {w.key, it == bound_.end() ? std::string() : it->second, ConsoleSwitch(w.chord)});
  }
  return PortalReport(shortcuts);
}

// The first outcome is the only one told. Later bindings, after a change of chord for example,
// still update bound_ but bring no second message.
void PortalHotKeys::Finish(std::string text) {
  if (std::exchange(told_, true)) return;
  if (onOutcome_) onOutcome_(text);
}

void PortalHotKeys::Request(const QString& method, QList<QVariant> arguments, QVariantMap options,
                            Continuation then) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The counter makes each token, and so each request path, unique within the run; answers to
  // overlapping requests cannot be confused.
  const QString token = QStringLiteral("tesmira%1").arg(++requests_);
  options.insert(QStringLiteral("handle_token"), token);
  // The portal answers on a Request object whose path it builds from the
  // caller's bus name and the token: listen there before asking.
  QString sender = bus.baseService().mid(1);
  // With the bus name ":1.42" the first request gets "1_42" and "tesmira1", so its path ends in
  // "request/1_42/tesmira1". The colon was cut off above, and dots are not allowed in object
  // paths.
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  const QString requestPath =
      QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
  pending_[requestPath] = std::move(then);
  bus.connect(kService, requestPath, kRequestInterface, QStringLiteral("Response"), this,
              SLOT(OnResponse(QDBusMessage)));

  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
  // Portal methods take their options last, so callers pass the other arguments and this adds the
  // map with the token.
  arguments.push_back(options);
  call.setArguments(arguments);
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, requestPath] {
    watcher->deleteLater();
    // A successful reply only says that the request was accepted; the result comes later in the
    // Response signal, so the continuation stays parked. After an error no Response is expected,
    // and the entry and the subscription are removed.
    if (!watcher->isError()) return;
    // No portal, or one without global shortcuts.
    pending_.erase(requestPath);
    QDBusConnection::sessionBus().disconnect(kService, requestPath, kRequestInterface,
                                             QStringLiteral("Response"), this,
                                             SLOT(OnResponse(QDBusMessage)));
    Finish(std::string("В этом сеансе Wayland рабочий стол не даёт программам "
                       "глобальных горячих клавиш. Привяжите клавиши в его "
                       "настройках к командам ") +
           kTriggerCommands + ".");
  });
}

void PortalHotKeys::OnResponse(const QDBusMessage& message) {
  const auto it = pending_.find(message.path());
  if (it == pending_.end()) return;
  // Taken out and erased before it runs, since the continuation may itself start a request:
  // SessionCreated does so through Bind. The subscription goes too, as a request answers once.
  Continuation then = std::move(it->second);
  pending_.erase(it);
  QDBusConnection::sessionBus().disconnect(kService, message.path(), kRequestInterface,
                                           QStringLiteral("Response"), this,
                                           SLOT(OnResponse(QDBusMessage)));
  const QList<QVariant> arguments = message.arguments();
  if (arguments.size() < 2) return;
  then(arguments[0].toUInt(), qdbus_cast<QVariantMap>(arguments[1]));
}

void PortalHotKeys::OnActivated(const QDBusMessage& message) {
  // (o session_handle, s shortcut_id, t timestamp, a{sv} options)
  const QList<QVariant> arguments = message.arguments();
  if (arguments.size() < 2 || session_.isEmpty()) return;
  const QString session = SessionHandle(arguments[0]);
  // Signals for other sessions, or those arriving before this one exists, are ignored.
  if (session != session_) return;
  const std::string id = arguments[1].toString().toStdString();
  std::string token;
  // The token is optional: without the options map or its entry the callback gets an empty string.
  if (arguments.size() >= 4) {
    token = qdbus_cast<QVariantMap>(arguments[3])
                .value(QStringLiteral("activation_token"))
                .toString()
                .toStdString();
  }
  // An id that is not one of the program's hot-key words is dropped silently.
  if (const std::optional<HotKey> key = HotKeyNamed(id)) {
    if (onPressed_) onPressed_(*key, token);
  }
}

void PortalHotKeys::OnShortcutsChanged(const QDBusMessage& message) {
  // (o session_handle, a(sa{sv}) shortcuts): the user set other keys.
  const QList<QVariant> arguments = message.arguments();
  if (arguments.size() < 2) return;
  const QString session = SessionHandle(arguments[0]);
  // Only bound_ changes, so DesktopBound shows the new keys the next time it is asked.
  if (session == session_) TakeBound(arguments[1]);
}

}  // namespace tesmira
