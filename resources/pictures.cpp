// The pictures drawn at build time live in this library's resources
// (":/pictures/..."); the file gives the library its one object.
namespace VeloraPictures {
int linked = 0;
}
