#pragma once

namespace Quill
{

// The engine processes at most this many channels: every per-channel array holds this many.
constexpr int maxEngineChannels = 8;

// Samples processed together: the input side of the next sample and the decimation of this one
// run between the feedback loop's instants, where they overlap its serial chain.
constexpr int engineChunkSize = 32;

} // namespace Quill
