#pragma once
// Run control: the generation loop that Run and Step enter and Stop ends.
// The loop runs inside the click handler that entered it and lets the window's
// events through between generations, so every other handler (Stop, Step and
// Run themselves included) runs inside it.

extern bool stopRequested; // the user asked the loop to end
extern bool stepRequested; // the next generation is a single step
extern bool paused;        // the loop waits instead of making generations

// Makes generations until it finds stopRequested set before a pass: while
// paused it waits for events; otherwise each pass takes a pending step
// request, computes and commits one generation, and counts and shows it. The
// count stops at 2147483647, the largest it can hold.
//
// There is at most one loop. A press of Run or Step while the loop is active
// (its handler runs inside the loop) clears stopRequested as entering would,
// and returns to the active loop, which the handler's flags then steer.
// Once the application is asked to end (the window was closed), the loop
// ends at its next test, the wait included, so the program can leave.
void RunLoop();
