#pragma once
// The load notice of an engine (the text a document read leaves for the musician,
// RhEngine::setLoadNotice) is written by the thread that reads the document and
// taken by the editor on the main thread. Setting, reading, clearing and taking
// the notice share one lock that no audio-thread path takes, so the editor never
// copies a text half written.
class RhEngine;
class SimpleString;

// 1 with the engine's pending load notice in out, which is then cleared; 0 (out
// left alone) when none is pending. Any thread but the audio thread.
int takeLoadNotice(RhEngine& engine, SimpleString& out);
