#pragma once

// The one place that decides which view the plug-in's editor shows.

#include <memory>

#include "gui/framework/app/CLAPView.h"
#include "synth/engine/RodezEruvi.h"

// A new editor view over the engine (not owned; it outlives the view).
// [main-thread]
std::unique_ptr<kq::CLAPView<RodezEruvi>> makeEditorView(RodezEruvi* engine);
