/*
 * Declares each check of the validator as a free function taking a CheckContext, grouped by the
 * source file that defines it. A check passes by returning, and reports a failure or a skip by
 * throwing, as the editor checks' CheckFailure and CheckSkipped show. It also leaves notes in the
 * context.
 */
#pragma once

// The checks, grouped by file.

#include "Check.h"

namespace Quill::Validate::Checks
{

// LifecycleChecks.cpp
void openCloseCold (CheckContext&);
void openCloseWarm (CheckContext&);
// Uses one instance across every pairing of the rates and block sizes declared in its file.
void prepareRatesAndBlocks (CheckContext&);
void resetAndReprepare (CheckContext&);

// AudioChecks.cpp
void latency (CheckContext&);
void silenceAtDefaults (CheckContext&);
void bypassDelay (CheckContext&);
void processSignals (CheckContext&);

// ParameterChecks.cpp
void parameterTextRoundTrip (CheckContext&);
void parameterTextFuzz (CheckContext&);
void programs (CheckContext&);

// StateChecks.cpp
void stateRestore (CheckContext&);

// BusChecks.cpp
void buses (CheckContext&);

// ThreadChecks.cpp
void parameterThreads (CheckContext&);
void messageThreadParameters (CheckContext&);

// AllocationChecks.cpp
void allocations (CheckContext&);

// EditorChecks.cpp
void editorBeforePrepare (CheckContext&);
void editorWhileProcessing (CheckContext&);
void editorStateFromThread (CheckContext&);

} // namespace Quill::Validate::Checks
