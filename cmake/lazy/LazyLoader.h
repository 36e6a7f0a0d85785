#pragma once

#include <cstddef>

// Loads a shared library the first time one of its functions is called. The game links the
// window's, the synthesizer's, the network's and the sound files' libraries through tables of
// jump stubs (made by cmake/LazyLink.cmake): each stub jumps through its slot, and a slot starts
// out aimed at code that calls Resolve, which opens the library, finds the function, writes it
// into the slot and goes on into it with the caller's registers untouched. A headless run that
// never opens a window or a synthesizer never loads SDL or FluidSynth, nor the ~90 libraries
// they pull in, and start-up no longer pays for relocating them (about 55 M instructions).
namespace lazy_link {

struct Table {
  const char* const* libraries;    // sonames, as the linker would have recorded them
  const char* const* names;        // one function per slot
  const unsigned char* libraryOf;  // the library of each slot
  void** slots;                    // the stubs' jump targets
  size_t count;
};

// The function behind slot `index`, written into the slot. A library or function that cannot be
// found ends the process with one line naming it (the dynamic loader would have refused to start
// the program at all): no call can go on without its target.
void* Resolve(const Table& table, size_t index);

}  // namespace lazy_link
