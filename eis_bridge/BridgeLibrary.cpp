// The stabilisation preview bridge library. Its JNI entry points, node, configuration
// reader and metadata access live in the files beside this one.
namespace {
// Keeps the library non-empty while its parts are added.
[[maybe_unused]] const char kBridgeName[] = "VrxSuperEISPreviewJni";
}  // namespace
