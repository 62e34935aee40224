/* tesmira_kwin_fake_key: presses keys in a KWin session the way a keyboard
 * would, for the tests of the hot keys and the paste on KWin. Each argument
 * is one chord of Linux evdev key codes joined by "+": its keys go down in
 * the order given and up in the reverse order, so modifiers wrap the key.
 *
 *   tesmira_kwin_fake_key 29+56+42+32     # Ctrl+Alt+Shift+D
 *   tesmira_kwin_fake_key 29+30 29+46     # Ctrl+A, then Ctrl+C
 *
 * KWin 5.27 has no virtual-keyboard protocol (wtype cannot type there); its
 * own org_kde_kwin_fake_input does, but KWin offers it only to executables
 * that a .desktop file lists with X-KDE-Wayland-Interfaces=
 * org_kde_kwin_fake_input: scripts/lib/wayland-session.sh writes one for this
 * program. Exit status: 0 typed, 1 no Wayland display, 2 bad arguments,
 * 3 fake input not offered to this program. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <wayland-client.h>

#include "fake-input-client-protocol.h"

/* Version 4 brought keyboard_key. */
#define FAKE_INPUT_VERSION 4u
#define MAX_CHORD_KEYS 16
/* KEY_MAX in <linux/input-event-codes.h>. */
#define MAX_KEY_CODE 0x2ffu

struct chord {
  unsigned codes[MAX_CHORD_KEYS];
  int count;
};

static void on_global(void *data, struct wl_registry *registry, uint32_t name,
                      const char *interface, uint32_t version) {
  struct org_kde_kwin_fake_input **fake = data;
  if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 &&
      version >= FAKE_INPUT_VERSION && *fake == NULL) {
    *fake =
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, FAKE_INPUT_VERSION);
  }
}

static void on_global_remove(void *data, struct wl_registry *registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

/* "29+56+42+32": decimal codes, 1 to 16 of them, each a real key code. */
static int parse_chord(const char *text, struct chord *chord) {
  chord->count = 0;
  const char *p = text;
  for (;;) {
    if (*p < '0' || *p > '9') return 0;
    char *end = NULL;
    errno = 0;
    const unsigned long code = strtoul(p, &end, 10);
    if (errno != 0 || code == 0 || code > MAX_KEY_CODE) return 0;
    if (chord->count == MAX_CHORD_KEYS) return 0;
    chord->codes[chord->count++] = (unsigned)code;
    if (*end == '\0') return 1;
    if (*end != '+') return 0;
    p = end + 1;
  }
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s CODE[+CODE...] ...  (Linux evdev key codes)\n", argv[0]);
    return 2;
  }
  /* Every chord is checked before the first key goes down: a bad argument
   * must not leave a half-typed chord behind. */
  struct chord *chords = calloc((size_t)(argc - 1), sizeof *chords);
  if (chords == NULL) return 1;
  for (int i = 1; i < argc; ++i) {
    if (!parse_chord(argv[i], &chords[i - 1])) {
      fprintf(stderr, "%s: '%s' is not a chord of key codes like 29+46\n", argv[0], argv[i]);
      free(chords);
      return 2;
    }
  }

  struct wl_display *display = wl_display_connect(NULL);
  if (display == NULL) {
    fprintf(stderr, "%s: cannot connect to the Wayland display\n", argv[0]);
    free(chords);
    return 1;
  }
  struct org_kde_kwin_fake_input *fake = NULL;
  struct wl_registry *registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, &fake);
  wl_display_roundtrip(display);
  if (fake == NULL) {
    fprintf(stderr,
            "%s: the compositor offers no org_kde_kwin_fake_input v%u to this program "
            "(not KWin, or no .desktop file allows it)\n",
            argv[0], FAKE_INPUT_VERSION);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    free(chords);
    return 3;
  }
  org_kde_kwin_fake_input_authenticate(fake, "tesmira tests", "types the keys of a test");
  for (int i = 0; i < argc - 1; ++i) {
    const struct chord *chord = &chords[i];
    for (int k = 0; k < chord->count; ++k) {
      org_kde_kwin_fake_input_keyboard_key(fake, chord->codes[k], WL_KEYBOARD_KEY_STATE_PRESSED);
    }
    for (int k = chord->count - 1; k >= 0; --k) {
      org_kde_kwin_fake_input_keyboard_key(fake, chord->codes[k], WL_KEYBOARD_KEY_STATE_RELEASED);
    }
  }
  /* The keys are KWin's once it has answered a request sent after them. */
  const int rc = wl_display_roundtrip(display) < 0 ? 1 : 0;
  org_kde_kwin_fake_input_destroy(fake);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  free(chords);
  return rc;
}
