// What the pattern engine's units share beyond the public interface.
#pragma once

// Empties the result records and their read position (a group report begins).
void kuxPatternResetResults();
