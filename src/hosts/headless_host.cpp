// headless_host.cpp: the headless host (being built).
namespace vorth {
void headless_host_placeholder() {}
}  // namespace vorth
