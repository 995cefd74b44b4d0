// A definition (or one of its modes) that cannot become a catalog profile; the message is the reason
// the converter's report gives.
export class ConversionError extends Error {}
