#include <cstdio>

int main() {
    std::puts("OVR Eksport: the main window is not built yet; this placeholder exports nothing.");
    return 0;
}
