#pragma once

// A file system layer under the database engine that counts the steps that
// change a file (write, sync, truncate, delete) and can fail reads, fail those
// steps, or end the process before one of them, as kill -9 would. For the
// fault tests and their helper process. Installing it makes it the engine's
// default for every connection opened afterwards in this process.
namespace FaultVfs {

void install();
// Disarms every fault and sets the step count back to zero.
void reset();
// The file-changing steps the engine took since the last reset.
int steps();

// The process ends at once, without any clean-up, just before the nth step.
void exitBeforeStep(int n);
// Every read fails with the engine's read error.
void failReads(bool fail);
// The nth step and every one after it fail with the engine's write error
// (0 disarms).
void failStepsFrom(int n);
// Every sync of a file takes this much longer, as on a slow share (0: none).
void delaySyncs(int milliseconds);

} // namespace FaultVfs
