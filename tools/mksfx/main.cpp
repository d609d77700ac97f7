// PLACEHOLDER: the builder; to be implemented.
int main() { return 0; }
