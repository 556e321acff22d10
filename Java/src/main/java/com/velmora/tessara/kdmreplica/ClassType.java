package com.velmora.tessara.kdmreplica;

/** The kind of a class definition. */
public enum ClassType {
    /** A class (the default). */
    Class,
    /** An extension. */
    Extension
}
