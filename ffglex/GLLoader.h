#pragma once

namespace ffglex {

// Loads the OpenGL entry points once per process, with the host's context current.
// The first call decides; every later call answers the remembered outcome.
bool EnsureGLLoaded();

// Whether releasing an object may call OpenGL: not while a ScopedForeignContext is active.
// An object let go with another context current than its own (a host destroying an instance
// while another of its contexts is current) only forgets its names, which would mean other
// objects there; its objects go with their own context.
bool MayDeleteGLObjects();

class ScopedForeignContext {
public:
    explicit ScopedForeignContext(bool foreign);
    ~ScopedForeignContext();
    ScopedForeignContext(const ScopedForeignContext&) = delete;
    ScopedForeignContext& operator=(const ScopedForeignContext&) = delete;

private:
    bool previous;
};

}  // namespace ffglex
