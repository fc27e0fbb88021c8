/*
 * Describes the runtime's C interface by hand, so that callers compile against these declarations
 * instead of the runtime's own header. `OSTREL_ORT_SLOTS` is the single list of slot, name and
 * function type; expanding it with another macro for `X` yields other code from the same rows, and
 * here it yields the pointer members of `Api`. A caller asks `ApiBase::GetApi` for the runtime's
 * table, and the function at each listed slot belongs in the `Api` member of the same row. Those
 * members start as null, so they must be filled before a call is made through them.
 */
#pragma once
// The part of ONNX Runtime's C interface that this component calls, declared from the slot
// positions of its function table (interface version 23). Nothing else of the runtime is named.

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Returned by the calls that can fail: null means success, and otherwise the caller owns an error
// object. `GetErrorMessage` returns text that belongs to the status, so copy it before
// `ReleaseStatus`. Like the types below it is incomplete, because the component handles these
// objects through pointers alone and leaves their layout to the runtime.
struct OrtStatus;
struct OrtEnv;
struct OrtSession;
struct OrtSessionOptions;
// A value made by `CreateTensorWithDataAsOrtValue` refers to the caller's buffer without copying
// it, so the buffer must outlive the value.
struct OrtValue;
struct OrtMemoryInfo;
// The default allocator belongs to the runtime and is not released by the caller. Names obtained
// from a session with it go back through `AllocatorFree` with the same allocator.
struct OrtAllocator;
struct OrtRunOptions;
// Ownership depends on the source: the object from `GetTensorTypeAndShape` must be released by the
// caller, while the const pointer from `CastTypeInfoToTensorInfo` points into its `OrtTypeInfo`
// and must not be.
struct OrtTensorTypeAndShapeInfo;
struct OrtTypeInfo;
// Sizes and spinning of thread pools shared across an environment. They take effect through
// `CreateEnvWithGlobalThreadPools`, and a session joins those pools once
// `DisablePerSessionThreads` is set on its options.
struct OrtThreadingOptions;
// Settings for an arena that `CreateAndRegisterAllocator` attaches to the environment. A session
// uses such an allocator when its options carry the entry `session.use_env_allocators` set to "1".
struct OrtArenaCfg;

namespace ostrel::ocr::ort {

// The version to ask `GetApi` for. A runtime too old to offer it returns null, so the result needs
// a check before slots are read. Newer runtimes add functions at the end of the table, which keeps
// the slot numbers below valid for them.
inline constexpr std::uint32_t api_version = 23;

// Enum values of the interface, passed as 32-bit ints.
inline constexpr int logging_level_error = 3;
// These element types are compared with what `GetTensorElementType` reports and passed when an
// input tensor is made. They must equal the runtime's numbers, since the interface takes a plain
// int and the compiler cannot notice a wrong one.
inline constexpr int element_type_float = 1;
inline constexpr int element_type_int32 = 6;
inline constexpr int element_type_int64 = 7;
// Passed with `mem_type_default` to `CreateCpuMemoryInfo` to describe ordinary CPU memory.
inline constexpr int allocator_type_arena = 1;
inline constexpr int mem_type_default = 0;

// Laid over a structure the runtime itself provides, so the order and types of the two members are
// fixed by its binary interface. Swapping them would call the wrong function.
struct ApiBase {
    // Returns an untyped pointer to the function table, whose entries are found by position: with
    // 8-byte pointers, slot 9 (`Run`) starts at byte 72.
    const void* (*GetApi)(std::uint32_t version);
    const char* (*GetVersionString)();
};

using GetApiBaseFn = const ApiBase*();
using AppendCpuProviderFn = OrtStatus*(OrtSessionOptions*, int use_arena);

// Slot number and type of every member called.
#define OSTREL_ORT_SLOTS(X)                                                                                        \
    X(0, CreateStatus, OrtStatus*(int code, const char* message))                                                  \
    X(1, GetErrorCode, int(const OrtStatus*))                                                                      \
    X(2, GetErrorMessage, const char*(const OrtStatus*))                                                           \
    X(3, CreateEnv, OrtStatus*(int level, const char* log_id, OrtEnv** out))                                       \
    X(6, DisableTelemetryEvents, OrtStatus*(const OrtEnv*))                                                        \
    X(7, CreateSession, OrtStatus*(const OrtEnv*, const char* path, const OrtSessionOptions*, OrtSession** out))   \
    X(8, CreateSessionFromArray,                                                                                   \
      OrtStatus*(const OrtEnv*, const void* data, std::size_t length, const OrtSessionOptions*, OrtSession** out)) \
    X(9, Run,                                                                                                      \
      OrtStatus*(OrtSession*, const OrtRunOptions*, const char* const* input_names, const OrtValue* const* inputs, \
                 std::size_t input_count, const char* const* output_names, std::size_t output_count,               \
                 OrtValue** outputs))                                                                              \
    X(10, CreateSessionOptions, OrtStatus*(OrtSessionOptions * *out))                                              \
    X(13, SetSessionExecutionMode, OrtStatus*(OrtSessionOptions*, int mode))                                       \
    X(16, EnableMemPattern, OrtStatus*(OrtSessionOptions*))                                                        \
    X(17, DisableMemPattern, OrtStatus*(OrtSessionOptions*))                                                       \
    X(19, DisableCpuMemArena, OrtStatus*(OrtSessionOptions*))                                                      \
    X(21, SetSessionLogVerbosityLevel, OrtStatus*(OrtSessionOptions*, int level))                                  \
    X(22, SetSessionLogSeverityLevel, OrtStatus*(OrtSessionOptions*, int level))                                   \
    X(23, SetSessionGraphOptimizationLevel, OrtStatus*(OrtSessionOptions*, int level))                             \
    X(24, SetIntraOpNumThreads, OrtStatus*(OrtSessionOptions*, int count))                                         \
    X(25, SetInterOpNumThreads, OrtStatus*(OrtSessionOptions*, int count))                                         \
    X(30, SessionGetInputCount, OrtStatus*(const OrtSession*, std::size_t* out))                                   \
    X(31, SessionGetOutputCount, OrtStatus*(const OrtSession*, std::size_t* out))                                  \
    X(34, SessionGetOutputTypeInfo, OrtStatus*(const OrtSession*, std::size_t index, OrtTypeInfo** out))           \
    X(36, SessionGetInputName, OrtStatus*(const OrtSession*, std::size_t index, OrtAllocator*, char** out))        \
    X(37, SessionGetOutputName, OrtStatus*(const OrtSession*, std::size_t index, OrtAllocator*, char** out))       \
    X(39, CreateRunOptions, OrtStatus*(OrtRunOptions * *out))                                                      \
    X(49, CreateTensorWithDataAsOrtValue,                                                                          \
      OrtStatus*(const OrtMemoryInfo*, void* data, std::size_t byte_length, const std::int64_t* shape,             \
                 std::size_t rank, int element_type, OrtValue** out))                                              \
    X(51, GetTensorMutableData, OrtStatus*(OrtValue*, void** out))                                                 \
    X(55, CastTypeInfoToTensorInfo, OrtStatus*(const OrtTypeInfo*, const OrtTensorTypeAndShapeInfo** out))         \
    X(60, GetTensorElementType, OrtStatus*(const OrtTensorTypeAndShapeInfo*, int* out))                            \
    X(61, GetDimensionsCount, OrtStatus*(const OrtTensorTypeAndShapeInfo*, std::size_t* out))                      \
    X(62, GetDimensions, OrtStatus*(const OrtTensorTypeAndShapeInfo*, std::int64_t* dims, std::size_t count))      \
    X(65, GetTensorTypeAndShape, OrtStatus*(const OrtValue*, OrtTensorTypeAndShapeInfo** out))                     \
    X(69, CreateCpuMemoryInfo, OrtStatus*(int allocator_type, int mem_type, OrtMemoryInfo** out))                  \
    X(76, AllocatorFree, OrtStatus*(OrtAllocator*, void* p))                                                       \
    X(78, GetAllocatorWithDefaultOptions, OrtStatus*(OrtAllocator * *out))                                         \
    X(93, ReleaseStatus, void(OrtStatus*))                                                                         \
    X(94, ReleaseMemoryInfo, void(OrtMemoryInfo*))                                                                 \
    X(95, ReleaseSession, void(OrtSession*))                                                                       \
    X(96, ReleaseValue, void(OrtValue*))                                                                           \
    X(97, ReleaseRunOptions, void(OrtRunOptions*))                                                                 \
    X(98, ReleaseTypeInfo, void(OrtTypeInfo*))                                                                     \
    X(99, ReleaseTensorTypeAndShapeInfo, void(OrtTensorTypeAndShapeInfo*))                                         \
    X(100, ReleaseSessionOptions, void(OrtSessionOptions*))                                                        \
    X(119, CreateEnvWithGlobalThreadPools,                                                                         \
      OrtStatus*(int level, const char* log_id, const OrtThreadingOptions*, OrtEnv** out))                         \
    X(120, DisablePerSessionThreads, OrtStatus*(OrtSessionOptions*))                                               \
    X(121, CreateThreadingOptions, OrtStatus*(OrtThreadingOptions * *out))                                         \
    X(122, ReleaseThreadingOptions, void(OrtThreadingOptions*))                                                    \
    X(130, AddSessionConfigEntry, OrtStatus*(OrtSessionOptions*, const char* key, const char* value))              \
    X(144, CreateAndRegisterAllocator, OrtStatus*(OrtEnv*, const OrtMemoryInfo*, const OrtArenaCfg*))              \
    X(147, SetGlobalIntraOpNumThreads, OrtStatus*(OrtThreadingOptions*, int count))                                \
    X(148, SetGlobalInterOpNumThreads, OrtStatus*(OrtThreadingOptions*, int count))                                \
    X(149, SetGlobalSpinControl, OrtStatus*(OrtThreadingOptions*, int allow_spinning))                             \
    X(157, ReleaseArenaCfg, void(OrtArenaCfg*))                                                                    \
    X(164, CreateArenaCfgV2,                                                                                       \
      OrtStatus*(const char* const* keys, const std::size_t* values, std::size_t count, OrtArenaCfg** out))        \
    X(165, AddRunConfigEntry, OrtStatus*(OrtRunOptions*, const char* key, const char* value))                      \
    X(237, HasSessionConfigEntry, OrtStatus*(const OrtSessionOptions*, const char* key, int* out))                 \
    X(238, GetSessionConfigEntry, OrtStatus*(const OrtSessionOptions*, const char* key, char* value, std::size_t* size))

// The bound members, named as in the runtime's table.
struct Api {
// Turns a row's function type into a pointer member. Row 97 becomes
// `std::add_pointer_t<void(OrtRunOptions*)> ReleaseRunOptions = nullptr;`. The slot is unused in
// this expansion, and commas within a type do not split the macro argument because parentheses
// enclose them.
#define OSTREL_ORT_MEMBER(slot, name, type) std::add_pointer_t<type> name = nullptr;
    // Members follow each other without the gaps between slots: `DisableTelemetryEvents` has slot
    // 6 but is the fifth member. `Api` therefore cannot be laid over the runtime's table and has
    // to be filled member by member by slot number.
    OSTREL_ORT_SLOTS(OSTREL_ORT_MEMBER)
#undef OSTREL_ORT_MEMBER
};

}  // namespace ostrel::ocr::ort
