// The program that each library of the layers is linked into whole, with nothing but what that
// library links itself: it is built, never run. A library that calls into a layer above it,
// or uses a library that it does not link, fails to link here.
int main() {
    return 0;
}
