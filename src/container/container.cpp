// PLACEHOLDER: to be implemented.
#include "container.h"
ContainerState Container;
void AssembleSignatures() {}
void OpenArchiveFile() {}
void OpenArchive() {}
void CheckStubCrc(u32 regionLength, u32 expected, const u8* signature) {}
u32 HeadersEnd(const u8* fileStart) { return 0; }
void ReadTextBlock() {}
void CheckEndRecord() {}
int CheckEntryPoint() { return 1; }
void ReleaseArchiveResources() {}
