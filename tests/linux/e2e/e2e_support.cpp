/*
 * Starts child processes with fork and exec, waits for them against steady-clock deadlines, and
 * builds the tests' X11, selection and accessibility helpers on top. Short tool calls go through
 * RunCommand, which collects output over pipes; longer-lived children are Process objects that log
 * to files and are stopped by their destructor. Window and selection helpers run a tool, parse its
 * text and, where they wait, repeat that inside WaitUntil. XConnection sends its requests over its
 * own X connection instead, and its clipboard count needs StartCountingClipboard before
 * ClipboardChanges.
 */
#include "tests/linux/e2e/e2e_support.h"

#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xtest.h>
#include "shell/xcb_atoms.h"
#include "shell/xcb_xkb.h"
#include "tests/support/files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

extern char** environ;

namespace tesmira::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Copies the current environment without the names in `changes`, then appends those with a value.
// With {A: "1", B: ""} the child gets A=1 once and no B, whatever the parent had for either.
std::vector<std::string> ChildEnvironment(const EnvChanges& changes) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (changes.count(name) == 0) result.push_back(text);
  }
  for (const auto& [name, value] : changes) {
    if (!value.empty()) result.push_back(name + "=" + value);
  }
  return result;
}

// The pointers refer into `texts`, so the strings must stay alive and unchanged until exec has
// used them. The closing null is the end mark exec requires.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// Forks and executes argv; the child's standard streams are the given
// descriptors. Only async-signal-safe calls run between fork and exec.
pid_t Spawn(const std::vector<std::string>& argv, const EnvChanges& env, int in, int out, int err) {
  // Everything that allocates is built before fork: in the child another thread's lock on the heap
  // could still be held, and an allocation there could hang.
  std::vector<std::string> args = argv;
  std::vector<std::string> vars = ChildEnvironment(env);
  std::vector<char*> argp = Pointers(args);
  std::vector<char*> envp = Pointers(vars);
  const pid_t pid = fork();
  if (pid == 0) {
    // dup2 leaves close-on-exec off on the copies, so descriptors 0 to 2 survive exec although the
    // originals were opened with O_CLOEXEC.
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (int fd = 3; fd < 256; ++fd) close(fd);
    // Default signal handling for the child, whatever the tests changed.
    signal(SIGPIPE, SIG_DFL);
    // Returns only on failure. The search for argp[0] uses the PATH of this process, not one set
    // in `env`.
    execvpe(argp[0], argp.data(), envp.data());
    // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
    // otherwise be written twice. The caller sees a program that could not be started as status
    // 127.
    _exit(127);
  }
  return pid;
}

int DecodeStatus(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }

// A title as an anchored extended regular expression (xdotool --name).
std::string ExactPattern(const std::string& title) {
  // Anchors and escapes keep longer titles and wildcard matches out: "Tesmira 1.03" becomes
  // "^Tesmira 1\.03$".
  std::string pattern = "^";
  for (const char c : title) {
    if (std::strchr(".^$*+?()[]{}|\\", c) != nullptr) pattern += '\\';
    pattern += c;
  }
  return pattern + "$";
}

std::vector<WindowId> ParseWindowIds(const std::string& text) {
  std::vector<WindowId> ids;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Base 0 accepts both decimal ids and ids written with 0x.
    if (!line.empty()) ids.push_back(static_cast<WindowId>(std::stoul(line, nullptr, 0)));
  }
  return ids;
}

constexpr milliseconds kToolLimit(5000);

}  // namespace

// Reads both output pipes in one poll loop, so a child that fills one of them cannot block while
// the other is being read. The child is reaped either inside that loop or in the wait after it,
// and `raw` carries its status to the end.
CommandResult RunCommand(const std::vector<std::string>& argv, milliseconds limit,
                         const EnvChanges& env, const std::string& input) {
  CommandResult result;
  int inPipe[2];
  int outPipe[2];
  int errPipe[2];
  if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0 ||
      pipe2(errPipe, O_CLOEXEC) != 0) {
    result.err = "pipe failed";
    return result;
  }
  const pid_t pid = Spawn(argv, env, inPipe[0], outPipe[1], errPipe[1]);
  // The parent's copies of the child's ends must go: while a write end is open here, reading would
  // never reach end of file.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  if (!input.empty()) {
    // Small inputs only: they fit the pipe's buffer.
    const ssize_t written = write(inPipe[1], input.data(), input.size());
    (void)written;
  }
  // Gives the child end of file on its standard input, without which a tool that reads to the end
  // would wait on.
  close(inPipe[1]);

  const auto deadline = Clock::now() + limit;
  std::array<pollfd, 2> fds{{{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&result.out, &result.err};
  int open = 2;
  bool exited = false;
  int raw = 0;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      result.timedOut = !exited;
      break;
    }
    // Once the child has ended, only what it already wrote is read: a
    // program it started in the background may hold the pipes open.
    const int wait = exited ? 0 : static_cast<int>(std::min<long>(left.count(), 20));
    const int ready = poll(fds.data(), fds.size(), wait);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) {
      if (exited) break;
      // Reached when nothing was readable for up to 20 ms. Once this has reaped the child,
      // `exited` prevents a second waitpid on the same pid; the loop then drains what is left
      // without waiting.
      exited = waitpid(pid, &raw, WNOHANG) == pid;
      continue;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else {
        close(fds[i].fd);
        // poll ignores entries with a negative descriptor, and the final cleanup skips them too.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  // The child may close its output and run on, or the deadline may have ended the reading; either
  // way it still has to be reaped.
  if (!exited) {
    while (true) {
      const pid_t done = waitpid(pid, &raw, WNOHANG);
      if (done == pid) break;
      if (done < 0 || Clock::now() >= deadline) {
        result.timedOut = done == 0;
        kill(pid, SIGKILL);
        // Blocks until the killed child is collected, so no zombie stays behind.
        waitpid(pid, &raw, 0);
        result.status = -1;
        return result;
      }
      std::this_thread::sleep_for(milliseconds(5));
    }
  }
  result.status = DecodeStatus(raw);
  return result;
}

// When the input pipe cannot be made, pid_ stays -1 and the object acts like an empty Process: not
// running, no status, Stop does nothing.
Process::Process(const std::vector<std::string>& argv, const EnvChanges& env,
                 const std::filesystem::path& logStem, const std::string& input)
    : outPath_(logStem.string() + ".out"), errPath_(logStem.string() + ".err") {
  // O_TRUNC makes a reused log stem start empty, so the text read later belongs to the latest
  // child with that stem.
  const int out = open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int inPipe[2] = {-1, -1};
  if (pipe2(inPipe, O_CLOEXEC) != 0) return;
  pid_ = Spawn(argv, env, inPipe[0], out, err);
  close(inPipe[0]);
  if (!input.empty()) {
    const ssize_t written = write(inPipe[1], input.data(), input.size());
    (void)written;
  }
  close(inPipe[1]);
  close(out);
  close(err);
}

Process::~Process() {
  if (pid_ > 0 && !status_) Stop();
}

Process::Process(Process&& other) noexcept
    : pid_(other.pid_),
      status_(other.status_),
      outPath_(std::move(other.outPath_)),
      errPath_(std::move(other.errPath_)) {
  // Leaves the source empty, so its destructor does not stop the child that now belongs to this
  // object.
  other.pid_ = -1;
}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // A child still running here is ended first; its pid would be lost by the assignment.
    if (pid_ > 0 && !status_) Stop();
    pid_ = other.pid_;
    status_ = other.status_;
    outPath_ = std::move(other.outPath_);
    errPath_ = std::move(other.errPath_);
    other.pid_ = -1;
  }
  return *this;
}

// Not a pure query: it reaps a child that has ended and stores its status.
bool Process::Running() { return pid_ > 0 && !WaitExit(milliseconds(0)); }

std::optional<int> Process::WaitExit(milliseconds limit) {
  // A pid can be reaped only once, so the stored status answers later calls. An empty Process
  // returns nothing at once, whatever the limit.
  if (status_ || pid_ <= 0) return status_;
  const auto deadline = Clock::now() + limit;
  while (true) {
    int raw = 0;
    const pid_t done = waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      status_ = DecodeStatus(raw);
      return status_;
    }
    // waitpid has no such child to report, for example because ProcessAlive already reaped it. The
    // real status is lost, and -1 ends the waiting.
    if (done < 0) {
      status_ = -1;
      return status_;
    }
    // Tested after waitpid, so a limit of 0 still polls once.
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(milliseconds(10));
  }
}

void Process::Stop(milliseconds grace) {
  // After the child is reaped its pid may be given to another process, so no signal is sent once a
  // status is known.
  if (pid_ <= 0 || status_) return;
  kill(pid_, SIGTERM);
  if (!WaitExit(grace)) {
    kill(pid_, SIGKILL);
    WaitExit(milliseconds(5000));
  }
}

std::string Process::Stdout() const { return testing::FileText(outPath_); }
std::string Process::Stderr() const { return testing::FileText(errPath_); }

// Reaps the process if it is a child of this program, which takes the exit status away from a
// Process that holds the same pid; meant for pids without such an owner.
bool ProcessAlive(pid_t pid) {
  int raw = 0;
  if (waitpid(pid, &raw, WNOHANG) == pid) return false;  // an adopted orphan, now reaped
  // Signal 0 delivers nothing and only tests whether the pid can be signalled.
  if (kill(pid, 0) != 0) return false;
  // A zombie some other parent has not reaped yet counts as ended.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  // The command name stands in parentheses and may itself contain spaces or ")", so the last one
  // is searched. In "42 (a) b) Z 1" the state letter Z comes two characters after it.
  const std::size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

void EndProcess(pid_t pid, milliseconds grace) {
  if (pid <= 0 || !ProcessAlive(pid)) return;
  kill(pid, SIGTERM);
  if (!WaitUntil([pid] { return !ProcessAlive(pid); }, grace)) {
    kill(pid, SIGKILL);
    WaitUntil([pid] { return !ProcessAlive(pid); }, milliseconds(5000));
  }
}

// Calls `done` at least once, and once more after the last sleep. The limit is not checked during
// a call, so a slow `done` can overrun it by its own running time.
bool WaitUntil(const std::function<bool()>& done, milliseconds limit, milliseconds step) {
  const auto deadline = Clock::now() + limit;
  while (true) {
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(step);
  }
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

TestHome MakeTestHome(const std::string& name) {
  TestHome home;
  std::filesystem::path work = Env("TESMIRA_E2E_WORK");
  if (work.empty()) work = std::filesystem::temp_directory_path() / "tesmira-e2e";
  home.root = work / name;
  // Removes what an earlier run left under this name; two homes with the same name cannot be in
  // use together.
  std::filesystem::remove_all(home.root);
  home.config = home.root / "config";
  home.runtime = home.root / "run";
  std::filesystem::create_directories(home.config);
  std::filesystem::create_directories(home.runtime);
  // create_directories leaves the mode to the umask, while a runtime folder has to be accessible
  // to its owner alone.
  chmod(home.runtime.c_str(), 0700);
  home.env = {{"XDG_CONFIG_HOME", home.config.string()},
              {"XDG_RUNTIME_DIR", home.runtime.string()}};
  return home;
}

// ---- X11 windows.

bool Xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(argv, kToolLimit).status == 0;
}

bool PressKeys(const std::string& keys) { return Xdotool({"key", keys}); }

std::vector<WindowId> WindowsNamed(const std::string& title, bool visible) {
  std::vector<std::string> argv{"xdotool", "search"};
  if (visible) argv.push_back("--onlyvisible");
  argv.insert(argv.end(), {"--name", ExactPattern(title)});
  return ParseWindowIds(RunCommand(argv, kToolLimit).out);
}

// Message boxes can carry the same title as the main window, so transient windows are passed over.
// A window not yet in the Normal state is tried again on the next round.
std::optional<WindowId> WaitForWindow(pid_t pid, const std::string& title, milliseconds limit) {
  std::optional<WindowId> found;
  WaitUntil(
      [&] {
        const CommandResult search = RunCommand(
            {"xdotool", "search", "--pid", std::to_string(pid), "--name", ExactPattern(title)},
            kToolLimit);
        for (const WindowId window : ParseWindowIds(search.out)) {
          if (!IsTransient(window) && WmState(window) == "Normal") {
            found = window;
            return true;
          }
        }
        return false;
      },
      limit, milliseconds(100));
  return found;
}

std::string WmState(WindowId window) {
  const CommandResult prop =
      RunCommand({"xprop", "-id", std::to_string(window), "WM_STATE"}, kToolLimit);
  if (prop.status != 0) return "";
  if (prop.out.find("not found") != std::string::npos) return "Withdrawn";
  const std::string key = "window state: ";
  const std::size_t at = prop.out.find(key);
  if (at == std::string::npos) return "Withdrawn";
  const std::size_t end = prop.out.find('\n', at);
  // Takes the rest of the line after the key: "window state: Iconic" gives "Iconic".
  return prop.out.substr(at + key.size(), end - at - key.size());
}

bool IsViewable(WindowId window) {
  const CommandResult info = RunCommand({"xwininfo", "-id", std::to_string(window)}, kToolLimit);
  return info.status == 0 && info.out.find("Map State: IsViewable") != std::string::npos;
}

bool IsTransient(WindowId window) {
  const CommandResult prop =
      RunCommand({"xprop", "-id", std::to_string(window), "WM_TRANSIENT_FOR"}, kToolLimit);
  return prop.status == 0 && prop.out.find("window id") != std::string::npos;
}

pid_t WindowPid(WindowId window) {
  const CommandResult pid =
      RunCommand({"xdotool", "getwindowpid", std::to_string(window)}, kToolLimit);
  return pid.status == 0 ? static_cast<pid_t>(std::atoi(pid.out.c_str())) : -1;
}

WindowId ActiveWindow() {
  const CommandResult prop = RunCommand({"xprop", "-root", "_NET_ACTIVE_WINDOW"}, kToolLimit);
  const std::string key = "window id # ";
  const std::size_t at = prop.out.find(key);
  if (prop.status != 0 || at == std::string::npos) return 0;
  // xprop prints the id in hexadecimal, which base 0 reads by its 0x prefix; an id of 0x0 becomes
  // 0, the same as no window.
  return static_cast<WindowId>(std::stoul(prop.out.substr(at + key.size()), nullptr, 0));
}

std::vector<WindowId> Dialogs(const std::string& title) {
  std::vector<WindowId> dialogs;
  for (const WindowId window : WindowsNamed(title, true)) {
    if (IsTransient(window)) dialogs.push_back(window);
  }
  return dialogs;
}

// ---- Selections.

std::optional<std::string> ReadSelection(const std::string& selection) {
  const CommandResult read =
      RunCommand({"xclip", "-o", "-selection", selection}, milliseconds(3000));
  // A timeout also lands here, since RunCommand then reports -1: an owner that does not answer
  // counts as no text.
  if (read.status != 0) return std::nullopt;
  return read.out;
}

std::string WaitForSelection(const std::string& selection, const std::string& text,
                             milliseconds limit) {
  std::string last;
  WaitUntil(
      [&] {
        // A selection nobody serves reads as "", so waiting for an empty text succeeds in that
        // case too.
        last = ReadSelection(selection).value_or("");
        return last == text;
      },
      limit, milliseconds(50));
  return last;
}

Process OfferSelection(const std::string& selection, const std::string& text,
                       const std::filesystem::path& logStem) {
  // -quiet keeps xclip in the foreground: it stays this program's child and
  // ends when another client takes the selection.
  Process xclip({"xclip", "-quiet", "-i", "-selection", selection}, {}, logStem, text);
  // Reading the text back shows that xclip owns the selection, so its own takeover is not counted
  // by a StartCountingClipboard that follows. The Process is returned even if the text never
  // appeared.
  WaitUntil([&] { return ReadSelection(selection) == text; }, milliseconds(3000));
  return xclip;
}

// ---- Requests of the tests' own.

XConnection::XConnection() : TestClient("") {
  if (!ok()) return;
  const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(conn_, &xcb_xfixes_id);
  if (fixes != nullptr && fixes->present != 0) {
    xfixesEvent_ = fixes->first_event;
    // XFIXES expects a client to announce its version before other requests of the extension; the
    // reply itself is not needed.
    std::free(xcb_xfixes_query_version_reply(
        conn_, xcb_xfixes_query_version(conn_, XCB_XFIXES_MAJOR_VERSION, 0), nullptr));
  }
  auto* xkb = xcb_xkb_use_extension_reply(conn_, xcb_xkb_use_extension(conn_, 1, 0), nullptr);
  // Stays false without a usable XKB, and the keyboard group methods then do not send their
  // requests.
  xkb_ = xkb != nullptr && xkb->supported != 0;
  std::free(xkb);
}

std::uint32_t XConnection::SelectionOwner(const char* selection) {
  auto* reply = xcb_get_selection_owner_reply(
      conn_, xcb_get_selection_owner(conn_, Atom(selection)), nullptr);
  const std::uint32_t owner = reply != nullptr ? reply->owner : 0;
  std::free(reply);
  return owner;
}

void XConnection::ClearSelection(const char* selection) {
  xcb_set_selection_owner(conn_, XCB_NONE, Atom(selection), XCB_CURRENT_TIME);
  Sync();
}

void XConnection::StartCountingClipboard() {
  // The window is created once and never mapped; it only receives the events. Later calls just
  // restart the count.
  if (watcher_ == 0) {
    watcher_ = xcb_generate_id(conn_);
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, watcher_, root_, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_xfixes_select_selection_input(conn_, watcher_, Atom("CLIPBOARD"),
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
  }
  // Sync first, then drain, then zero: owner changes made before this call have arrived by then
  // and are thrown away instead of counted.
  Sync();
  while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) std::free(event);
  changes_ = 0;
}

int XConnection::ClipboardChanges() {
  // The round trip makes sure every event the server sent before it is here.
  Sync();
  while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
    // The mask drops the top bit, which marks events sent by another client. Extension events are
    // numbered from the base the server gave at connection. Other events are discarded.
    if ((event->response_type & 0x7f) == xfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) ++changes_;
    std::free(event);
  }
  return changes_;
}

int XConnection::KeyboardGroup() {
  if (!xkb_) return -1;
  auto* state =
      xcb_xkb_get_state_reply(conn_, xcb_xkb_get_state(conn_, XCB_XKB_ID_USE_CORE_KBD), nullptr);
  const int group = state != nullptr ? state->lockedGroup : -1;
  std::free(state);
  return group;
}

void XConnection::LockKeyboardGroup(int group) {
  if (!xkb_) return;
  // Only the group is locked: the zero masks leave modifier locks such as NumLock, and all
  // latches, as they are.
  xcb_xkb_latch_lock_state(conn_, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1,
                           static_cast<std::uint8_t>(group), 0, 0, 0);
  Sync();
}

bool XConnection::PressHotKey(std::uint32_t keysym) {
  const std::array<xcb_keycode_t, 4> keys = {Keycode(XK_Control_L), Keycode(XK_Alt_L),
                                             Keycode(XK_Shift_L), Keycode(keysym)};
  // Keycode 0 means the layout has no key for the keysym. Checking before the first press keeps a
  // failed call from leaving modifiers held down.
  if (std::find(keys.begin(), keys.end(), 0) != keys.end()) return false;
  for (const xcb_keycode_t key : keys) {
    xcb_test_fake_input(conn_, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }
  // Releases in reverse order, so the modifiers are still down when the main key goes up.
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
    xcb_test_fake_input(conn_, XCB_KEY_RELEASE, *key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }
  Sync();
  return true;
}

bool XConnection::GrabKey(std::uint8_t keycode, std::uint16_t modifiers) {
  // The checked request waits for the server's answer; a combination another client already holds
  // comes back as an error and gives false. The grab matches these exact modifiers, so NumLock or
  // CapsLock being on would defeat it.
  xcb_generic_error_t* error =
      xcb_request_check(conn_, xcb_grab_key_checked(conn_, 1, root_, modifiers, keycode,
                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  const bool ok = error == nullptr;
  std::free(error);
  return ok;
}

void XConnection::UngrabKey(std::uint8_t keycode, std::uint16_t modifiers) {
  xcb_ungrab_key(conn_, keycode, root_, modifiers);
  Sync();
}

// ---- Accessibility.

CommandResult Atspi(const std::vector<std::string>& args, const EnvChanges& env) {
  // Debian's interpreter: the AT-SPI bindings are a Debian package.
  std::vector<std::string> argv{"/usr/bin/python3", Env("TESMIRA_E2E_ATSPI")};
  argv.insert(argv.end(), args.begin(), args.end());
  // One call may take up to 20 seconds, so a WaitUntil around it can end well after its own limit.
  return RunCommand(argv, milliseconds(20000), env);
}

}  // namespace tesmira::e2e
