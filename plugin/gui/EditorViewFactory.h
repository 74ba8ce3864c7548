#pragma once

// The one place that decides which view the plug-in's editor shows.

#include <functional>
#include <memory>

#include "gui/framework/app/CLAPView.h"
#include "synth/engine/RodezEruvi.h"

// Where a view's debug-level diagnostics go (the host's log); may be empty.
using EditorDebugLog = std::function<void(const char*)>;

// A new editor view over the engine (not owned; it outlives the view): the
// product editor, unless a test has put another maker in place. Throws when
// the view cannot be built; a test's maker may also give null. Either way
// "clap.gui" create answers false and no editor exists.
// [main-thread]
std::unique_ptr<kq::CLAPView<RodezEruvi>> makeEditorView(RodezEruvi* engine, EditorDebugLog debugLog);

// Makes the views of the editors created from now on (null: the product
// editor again). A seam for tests that drive the window road with a plain view.
// [main-thread]
using EditorViewMaker = std::unique_ptr<kq::CLAPView<RodezEruvi>> (*)(RodezEruvi* engine);
void setEditorViewMaker(EditorViewMaker maker);
