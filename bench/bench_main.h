// The main of a benchmark program: one thread for the peers, every back end built whatever this
// machine reports (so level 1 is the vector code and levels 2 and 3 reach the DSP stand-in and
// the OpenCL device), CPU-only mode, then the benchmarks that `registerAll` adds.
#pragma once

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstdlib>

#include "hobixopt.h"

inline int benchMain(int argc, char** argv, void (*registerAll)()) {
  cv::setNumThreads(1);
  setenv("HBX_CAPS", "0x82c", 1);
  hbxSetOperationMode(HBX_OP_CPU_ONLY);
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  hbxCleanUp();
  return 0;
}
