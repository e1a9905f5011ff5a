// The HDR library's log tags, each defined here once, and the lines it writes straight to the
// Android log under them. (The algorithm core's LogPrintf lines, HR_LOG* in Utils.h, go out
// under kLogTag as well.)
#pragma once

#include <android/log.h>

namespace hr_ixen {

// The library's tag: the frameworks, diagnostics, CPU kernels, timings and LogPrintf lines.
constexpr char kLogTag[] = "zuveravoz";
// The down-transform tag: the stages, the tone and curve modules and the request paths.
constexpr char kOdtLogTag[] = "odt";
// The allocation tracer: call stacks of traced objects.
constexpr char kMemoryTrackerLogTag[] = "memory_tracker";
// The allocation tracer: one line per listed OpenCL or graphic buffer.
constexpr char kTraceListLogTag[] = "kkk";
// The allocation tracer: a GL internal format it cannot size.
constexpr char kTraceFormatLogTag[] = "ttt";

}  // namespace hr_ixen

// One printf-style line at info or error priority under the library's tag, or at info priority
// under the down-transform tag.
#define ZV_LOGI(...) __android_log_print(ANDROID_LOG_INFO, ::hr_ixen::kLogTag, __VA_ARGS__)
#define ZV_LOGE(...) __android_log_print(ANDROID_LOG_ERROR, ::hr_ixen::kLogTag, __VA_ARGS__)
#define ODT_LOGI(...) __android_log_print(ANDROID_LOG_INFO, ::hr_ixen::kOdtLogTag, __VA_ARGS__)
