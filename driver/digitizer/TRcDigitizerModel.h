#pragma once

// The digitizer instrument model as the layers below it meet it: what it
// enters in their hooks. Whoever loads the library calls Register once (a
// second call changes nothing); an explicit call, so that no linker drops
// it from a static library.
class TRcDigitizerModel
{
public:
    static void Register();
};
