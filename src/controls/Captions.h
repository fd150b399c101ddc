#pragma once

// Ends the caption of every loaded window of the program (top-level windows and
// the child windows of the main window) with "-" and the year tag, unless the
// caption already holds the tag. Repeated calls change nothing.
void StampCaptions();
