// Whether GL is drawn by a GPU here, asked by a short-lived child process so that
// the program never loads a GL stack (and a software rasteriser's threads) itself
// just to find out.
#pragma once

// Starts the question; call while the process is still one thread (it forks).
void gpu_probe_start();
// The answer, waiting for it up to two seconds; false without a probe or an answer.
bool gpu_probe_found_gpu();
// Takes the answer if it has come, without waiting, so that the child does not linger.
void gpu_probe_collect();
// Ends a probe that has not answered yet (the window closes, the program ends).
void gpu_probe_abandon();
// A GL renderer's name that a CPU draws (llvmpipe, softpipe, swrast).
bool software_gl_name(const char* name);
