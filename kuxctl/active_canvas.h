// Every control that draws leaves the drawing library's active canvas as it
// found it: this keeps the canvas active when it was made and activates it
// again (or none, when there was none) when it goes.
#pragma once

#include "vek/vek.h"

class KeepActiveCanvas {
 public:
  KeepActiveCanvas() : saved_(vekActiveCanvas()) {}
  ~KeepActiveCanvas() { vekActivate(saved_); }
  KeepActiveCanvas(const KeepActiveCanvas&) = delete;
  KeepActiveCanvas& operator=(const KeepActiveCanvas&) = delete;
  // The canvas is about to be killed: nothing to go back to then.
  void forget(VekCanvas canvas) {
    if (saved_ == canvas) saved_ = nullptr;
  }

 private:
  VekCanvas saved_;
};
