#include "ostrel-ocr-core/core/inference/runtime.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <string_view>

#include <fmt/format.h>

#include "ostrel-ocr-core/utils/path_text.hpp"

#include "ort_runtime.hpp"

namespace ostrel::ocr {
namespace ort {
namespace {

// A failure to load or set up the runtime library: the runtime's generic failure code and the
// Russian text that names the file.
OrtError load_failure(std::string text) { return OrtError(ort_error_fail, std::move(text)); }

struct LoadedLibrary {
    void* handle = nullptr;
    std::filesystem::path path;
    std::string version;
    Runtime runtime;
};

std::mutex load_mutex;
// Written once under the lock, never unloaded; read without the lock once published.
LoadedLibrary* loaded = nullptr;

using AnyFunction = void (*)();

void bind_slots(const void* table, Api& api) {
    const auto* slots = static_cast<const AnyFunction*>(table);
#define OSTREL_ORT_BIND(slot, name, type) api.name = reinterpret_cast<std::add_pointer_t<type>>(slots[slot]);
    OSTREL_ORT_SLOTS(OSTREL_ORT_BIND)
#undef OSTREL_ORT_BIND
}

// "1.31.1" → (1, 31); nothing when the text does not start with two numbers.
std::optional<std::pair<int, int>> major_minor(std::string_view version) {
    int major = 0, minor = 0;
    const char* end = version.data() + version.size();
    auto [p, e] = std::from_chars(version.data(), end, major);
    if (e != std::errc{} || p == end || *p != '.') return std::nullopt;
    auto [q, f] = std::from_chars(p + 1, end, minor);
    if (f != std::errc{}) return std::nullopt;
    return std::pair{major, minor};
}

std::string loader_message() {
    const char* raw = dlerror();
    return raw ? lossy_utf8(raw) : "библиотека не загружается";
}

// Checks the interface of an opened library and binds its table; the failure text names the file.
std::expected<void, OrtError> bind_library(void* handle, const std::string& file, LoadedLibrary& out) {
    auto* get_api_base = reinterpret_cast<GetApiBaseFn*>(dlsym(handle, "OrtGetApiBase"));
    if (!get_api_base) return std::unexpected(load_failure(fmt::format("в «{}» нет функции OrtGetApiBase", file)));
    const ApiBase* base = get_api_base();
    if (!base || !base->GetApi || !base->GetVersionString)
        return std::unexpected(load_failure(fmt::format("«{}»: OrtGetApiBase не отвечает", file)));
    const char* version_text = base->GetVersionString();
    out.version = version_text ? lossy_utf8(version_text) : std::string();
    const auto version = major_minor(out.version);
    if (!version || *version < std::pair{1, 23})
        return std::unexpected(
            load_failure(fmt::format("«{}»: ONNX Runtime {} не подходит, нужна версия 1.23 или новее", file,
                                     out.version.empty() ? "неизвестной версии" : out.version)));
    const void* table = base->GetApi(api_version);
    if (!table)
        return std::unexpected(load_failure(
            fmt::format("«{}» не даёт интерфейс версии {} (ONNX Runtime {})", file, api_version, out.version)));
    bind_slots(table, out.runtime.api);

    // A round trip through three slots shows that the table is laid out as declared.
    const Api& api = out.runtime.api;
    OrtStatus* probe = api.CreateStatus(ort_error_no_such_file, "probe");
    const bool probe_ok = probe && api.GetErrorCode(probe) == ort_error_no_such_file &&
                          std::string_view(api.GetErrorMessage(probe)) == "probe";
    api.ReleaseStatus(probe);
    if (!probe_ok)
        return std::unexpected(
            load_failure(fmt::format("«{}»: таблица функций ONNX Runtime не такая, как ожидалось", file)));

    out.runtime.append_cpu_provider = reinterpret_cast<AppendCpuProviderFn*>(
        dlsym(handle, "OrtSessionOptionsAppendExecutionProvider_CPU"));
    return {};
}

// The options of the environment's shared pools: `intra_threads` counting the thread that runs
// a session (so 1 starts no pool thread), no inter-op threads, no thread spinning while it waits.
std::expected<Handle<OrtThreadingOptions>, OrtError> pool_options(const Api& api, std::uint32_t intra_threads) {
    OrtThreadingOptions* raw = nullptr;
    if (auto error = take_status(api, api.CreateThreadingOptions(&raw))) return std::unexpected(std::move(*error));
    Handle<OrtThreadingOptions> options(raw, api.ReleaseThreadingOptions);
    const int intra = static_cast<int>(std::clamp<std::uint32_t>(intra_threads, 1, 1024));
    for (OrtStatus* status : {api.SetGlobalIntraOpNumThreads(raw, intra), api.SetGlobalInterOpNumThreads(raw, 1),
                              api.SetGlobalSpinControl(raw, 0)})
        if (auto error = take_status(api, status)) return std::unexpected(std::move(*error));
    return options;
}

// One CPU memory arena for every session that takes the environment's allocators, grown by each
// request's own size: a run's buffers then lie in regions of their own, which the run's end gives
// back, and never in a region that something kept (an output, a weight) holds.
std::optional<OrtError> register_shared_arena(const Api& api, OrtEnv* env) {
    const char* keys[] = {"arena_extend_strategy"};
    const std::size_t values[] = {1};  // kSameAsRequested
    OrtArenaCfg* raw_cfg = nullptr;
    if (auto error = take_status(api, api.CreateArenaCfgV2(keys, values, 1, &raw_cfg))) return error;
    Handle<OrtArenaCfg> cfg(raw_cfg, api.ReleaseArenaCfg);
    OrtMemoryInfo* raw_info = nullptr;
    if (auto error = take_status(api, api.CreateCpuMemoryInfo(allocator_type_arena, mem_type_default, &raw_info)))
        return error;
    Handle<OrtMemoryInfo> info(raw_info, api.ReleaseMemoryInfo);
    return take_status(api, api.CreateAndRegisterAllocator(env, info.get(), cfg.get()));
}

// The process-wide environment "default" of a bound library, with the pools that every session
// without threads of its own shares.
std::expected<void, OrtError> create_environment(const std::string& file, LoadedLibrary& out,
                                                 std::uint32_t intra_threads) {
    const Api& api = out.runtime.api;
    OrtEnv* env = nullptr;
    auto options = pool_options(api, intra_threads);
    std::optional<OrtError> error;
    if (!options) error = std::move(options.error());
    else
        error = take_status(api,
                            api.CreateEnvWithGlobalThreadPools(logging_level_error, "default", options->get(), &env));
    if (!error) error = register_shared_arena(api, env);
    if (error)
        return std::unexpected(
            load_failure(fmt::format("«{}»: не удалось создать окружение ONNX Runtime: {}", file, error->message())));
    out.runtime.env = env;
    out.runtime.shared_threads = static_cast<std::uint32_t>(std::clamp<std::uint32_t>(intra_threads, 1, 1024));
    // The runtime's usage events (and the device id file it keeps for them) are never wanted.
    if (auto telemetry = take_status(api, api.DisableTelemetryEvents(env)))
        return std::unexpected(load_failure(
            fmt::format("«{}»: не удалось отключить телеметрию ONNX Runtime: {}", file, telemetry->message())));
    return {};
}

}  // namespace

const Runtime* bound_runtime() {
    std::lock_guard lock(load_mutex);
    return loaded ? &loaded->runtime : nullptr;
}

std::expected<const Runtime*, OrtError> require_runtime() {
    if (const Runtime* runtime = bound_runtime()) return runtime;
    return std::unexpected(OrtError(ort_error_fail, "ONNX Runtime ещё не подключён"));
}

std::optional<OrtError> take_status(const Api& api, OrtStatus* status) {
    if (!status) return std::nullopt;
    const char* message = api.GetErrorMessage(status);
    OrtError error(api.GetErrorCode(status), message ? lossy_utf8(message) : std::string());
    api.ReleaseStatus(status);
    return error;
}

}  // namespace ort

std::expected<void, OrtError> load_onnx_runtime(const std::filesystem::path& library, std::uint32_t intra_threads) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(library, ec);
    if (ec) absolute = library;
    const std::string file = path_text(absolute);

    std::lock_guard lock(ort::load_mutex);
    dlerror();
    void* handle = dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return std::unexpected(
            ort::load_failure(fmt::format("не удалось загрузить «{}»: {}", file, ort::loader_message())));
    // The loader hands out the same handle for a file it holds already, under any path.
    if (ort::loaded && ort::loaded->handle == handle) {
        dlclose(handle);
        return {};
    }
    auto candidate = std::make_unique<ort::LoadedLibrary>();
    auto bound = ort::bind_library(handle, file, *candidate);
    if (bound && ort::loaded)
        bound = std::unexpected(ort::load_failure(fmt::format(
            "«{}»: уже загружена другая библиотека ONNX Runtime, «{}»", file, path_text(ort::loaded->path))));
    if (bound) bound = ort::create_environment(file, *candidate, intra_threads);
    if (!bound) {
        dlclose(handle);
        return std::unexpected(bound.error());
    }
    candidate->handle = handle;
    candidate->path = absolute;
    ort::loaded = candidate.release();
    return {};
}

std::string onnx_runtime_version() {
    std::lock_guard lock(ort::load_mutex);
    return ort::loaded ? ort::loaded->version : std::string();
}

}  // namespace ostrel::ocr
