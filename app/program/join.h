// The join step of start-up: the subsystems above the frame fill the frame's
// entry table and the dispatcher's seams, and the drawing layer takes the
// debug log's settings. Called once before WinMain (and by tests that start
// the program in-process).
#pragma once

void TavJoinSubsystems();
