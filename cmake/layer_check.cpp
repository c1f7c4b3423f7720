// The program of a layer's link check (install/CMakeLists.txt): it is never run. Its
// link takes in every object of one layer, so a symbol of a higher layer
// that the layer uses is left undefined and the link fails.
int main() {
    return 0;
}
