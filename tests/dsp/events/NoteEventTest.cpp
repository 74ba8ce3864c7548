/*
 * Fixes NoteEvent's binary shape so code that fills it and code that reads it agree: one test pins
 * its 16-byte size and each field's byte offset, the other pins each type constant's integer
 * value.
 */
#include "dsp/events/NoteEvent.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <type_traits>

namespace
{

using kq::NoteEvent;

// The record the plug-in layer fills for every host event: 16 bytes, fields in this order.
TEST(NoteEvent, LayoutIsFixed)
{
    // Checked at compile time, so a record that cannot be copied bytewise breaks the build.
    static_assert(std::is_trivially_copyable_v<NoteEvent>);
    EXPECT_EQ(sizeof(NoteEvent), 16u);
    EXPECT_EQ(offsetof(NoteEvent, type), 0u);
    EXPECT_EQ(offsetof(NoteEvent, channel), 1u);
    EXPECT_EQ(offsetof(NoteEvent, number), 2u);
    EXPECT_EQ(offsetof(NoteEvent, time), 4u);
    EXPECT_EQ(offsetof(NoteEvent, value), 8u);
    EXPECT_EQ(offsetof(NoteEvent, value2), 12u);
}

TEST(NoteEvent, TypeCodes)
{
    const int codes[] = {
        NoteEvent::kNoteOn,     NoteEvent::kNoteOnTakeover, NoteEvent::kNoteOffSustained,
        NoteEvent::kNoteOff,    NoteEvent::kSustainPedal,   NoteEvent::kController,
        NoteEvent::kPitchBend,  NoteEvent::kPolyPressure,   NoteEvent::kChannelPressure,
        NoteEvent::kNoteTuning, NoteEvent::kNotePressure,   NoteEvent::kNoteBrightness};
    // The codes skip 10; arrays are compared by position, and a failure prints the index.
    const int expected[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13};
    for (size_t i = 0; i < std::size(codes); ++i)
        EXPECT_EQ(codes[i], expected[i]) << i;
}

} // namespace
