/* USER32.dll as kovolink.dll uses it: the active window, and MessageBoxA,
 * which records the box and is dismissed with OK at once. */
#include <stdlib.h>
#include <string.h>

#include "shims.h"

enum { kIdOk = 1, kMaximumBoxes = 16 };

static uint32_t active_window;
static ShownMessageBox boxes[kMaximumBoxes];
static unsigned box_count;

void shim_set_active_window(uint32_t window) { active_window = window; }
unsigned shim_message_box_count(void) { return box_count; }
const ShownMessageBox* shim_message_box(unsigned index) {
  return index < box_count ? &boxes[index] : NULL;
}

void shim_message_box_clear(void) {
  for (unsigned i = 0; i < box_count; ++i) {
    free(boxes[i].text);
    free(boxes[i].caption);
  }
  box_count = 0;
}

static uint32_t WINAPI GetActiveWindow(void) { return active_window; }

static int32_t WINAPI MessageBoxA(uint32_t owner, const char* text, const char* caption,
                                  uint32_t type) {
  if (box_count == kMaximumBoxes) shim_fail("MessageBoxA: more boxes than a test shows");
  if (owner && owner != active_window) shim_fail("MessageBoxA: owner %#x is no window", owner);
  ShownMessageBox* box = &boxes[box_count++];
  box->owner = owner;
  box->text = strdup(text ? text : "");
  box->caption = strdup(caption ? caption : "Error"); /* Windows' default caption */
  box->type = type;
  if (!box->text || !box->caption) shim_fail("MessageBoxA: no memory");
  return kIdOk;
}

const Shim kUser32Shims[] = {
    {"GetActiveWindow", SHIM(GetActiveWindow)},
    {"MessageBoxA", SHIM(MessageBoxA)},
    {NULL, 0},
};
