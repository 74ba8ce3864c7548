#include "plugin/gui/EditorViewFactory.h"

#include "product/view/main/RodezEruviView.h"

namespace
{
EditorViewMaker gMaker = nullptr;  // written and read on the main thread only
}

std::unique_ptr<kq::CLAPView<RodezEruvi>> makeEditorView(RodezEruvi* engine, EditorDebugLog debugLog)
{
    if (gMaker) return gMaker(engine);
    auto view = std::make_unique<RodezEruviView>(engine);
    view->debugLogSink = std::move(debugLog);
    return view;
}

void setEditorViewMaker(EditorViewMaker maker)
{
    gMaker = maker;
}
