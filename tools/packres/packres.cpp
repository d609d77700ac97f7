// PLACEHOLDER: the resource packer; to be implemented.
int main() { return 0; }
