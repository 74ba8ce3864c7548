/*
 * Instantiates the CLAP app view for the product's engine type.
 */
#include "gui/framework/app/CLAPView.h"

#include "synth/engine/RodezEruvi.h"

namespace kq
{

template class CLAPView<RodezEruvi>;

} // namespace kq
