import QtQml

// A binding to a name that nothing defines: the engine reports a ReferenceError when it
// evaluates it, and the object is still made.
QtObject {
    property int width: noSuchName * 2
}
