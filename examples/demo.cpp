// The library's first run on a machine: each operation mode, the capability word it saw,
// the version, and which levels are usable here.
#include <cstdio>

#include "hobixopt.h"

namespace {
struct Mode {
  hbxOperationMode value;
  const char* name;
};
const Mode kModes[] = {
    {HBX_OP_LOW_POWER, "low power"},      {HBX_OP_PERFORMANCE, "performance"}, {HBX_OP_CPU_OFFLOAD, "CPU offload"},
    {HBX_OP_CPU_ONLY, "CPU only"},        {HBX_OP_EXT_REFERENCE, "reference"}, {HBX_OP_EXT_VECTOR, "vector"},
    {HBX_OP_EXT_DSP, "DSP"},              {HBX_OP_EXT_GPU, "GPU"},
};

void countLevels(int counts[HBX_NUM_LEVELS]) {
  for (int l = 0; l < HBX_NUM_LEVELS; ++l) counts[l] = 0;
  for (int s = 0; s < HBX_NUM_FUNCS; ++s) ++counts[hbxImplTable[s] & 3];
  for (int i = 0; i < HBX_NUM_INTERNAL_FUNCS; ++i) ++counts[hbxInternalImplTable[i] & 3];
}
}  // namespace

int main() {
  char version[6];
  hbxGetVersion(version, sizeof version);
  std::printf("hobixopt %s, %d processors\n", version, hbxAvailableProcessors());

  const hbxHardwareCaps caps = hbxAvailableHardware(HBX_OP_CPU_ONLY);
  std::printf("capability word 0x%x:%s%s%s%s\n", caps, (caps & HBX_CAP_VECTOR) ? " vector" : "",
              (caps & HBX_CAP_DSP) ? " DSP" : "", (caps & HBX_CAP_GPU) ? " GPU" : "", (caps & HBX_CAP_MODES) ? " modes" : "");
  std::printf("usable levels: reference%s%s%s\n\n", (caps & HBX_CAP_VECTOR) ? ", vector" : "", (caps & HBX_CAP_DSP) ? ", DSP" : "",
              (caps & HBX_CAP_GPU) ? ", GPU" : "");

  std::printf("%-12s %6s  %9s %6s %4s %4s\n", "mode", "result", "reference", "vector", "DSP", "GPU");
  for (const Mode& m : kModes) {
    const int result = hbxSetOperationMode(m.value);
    int counts[HBX_NUM_LEVELS];
    countLevels(counts);
    std::printf("%-12s %6d  %9d %6d %4d %4d\n", m.name, result, counts[0], counts[1], counts[2], counts[3]);
  }
  hbxCleanUp();
  return 0;
}
