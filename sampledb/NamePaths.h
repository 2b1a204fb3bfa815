#pragma once
// Name paths: how library objects refer to each other by name, never by
// file path. Each element holds the name of the target and the names above
// it up to its library:
//   <DrumKitModuleAndUpNames DrumKitModule="..." SampleLibrary="..."/>
//   <DrumKitSessionAndUpNames DrumKitSession="..." SampleLibrary="..."/>
//   <DrumKitPieceAndUpNames DrumKitPiece="..." SampleLibrary="..."/>
//   <DrumKitSessionPieceAndUpNames DrumKitSessionPiece="...">
//       <DrumKitSessionAndUpNames .../>
//   </DrumKitSessionPieceAndUpNames>
// Empty names are written as empty values.
class SimpleString;
class XmlElement;

extern const char* const kModuleNamePathTag;        // "DrumKitModuleAndUpNames"
extern const char* const kSessionNamePathTag;       // "DrumKitSessionAndUpNames"
extern const char* const kPieceNamePathTag;         // "DrumKitPieceAndUpNames"
extern const char* const kSessionPieceNamePathTag;  // "DrumKitSessionPieceAndUpNames"

// A pair {target, library}: the element `tag` whose target attribute is the
// tag without "AndUpNames" ("DrumKitModule", "DrumKitSession", "DrumKitPiece").
void writeNamePair(XmlElement& element, const char* tag, const SimpleString& target, const SimpleString& library);
// Reads the pair from the element it is given (names missing there keep their
// values); 1 only when both attributes were present.
int readNamePair(XmlElement& element, const char* tag, SimpleString& target, SimpleString& library);

// A triple {piece, session, library}.
void writeSessionPieceNamePath(XmlElement& element, const SimpleString& piece, const SimpleString& session,
                               const SimpleString& library);
// Reads the piece name, then every session pair inside; 1 when the piece
// attribute and a complete session pair were present.
int readSessionPieceNamePath(XmlElement& element, SimpleString& piece, SimpleString& session,
                             SimpleString& library);
