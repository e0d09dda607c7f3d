#pragma once

class Main {
public:
	// Registers the core types, then initialises the modules at the core,
	// servers and scene levels; the final step closes the core API.
	static void setup();
	// De-initialises the modules at the scene, servers and core levels, then
	// frees the class database.
	static void cleanup();
};
