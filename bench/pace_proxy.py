"""A TCP proxy that paces everything it forwards from the server to its clients to
one shared rate, as a link of that bandwidth would; requests pass at once.

Usage: pace_proxy.py TARGET_PORT BYTES_PER_SECOND [PORT [ADDRESS]]
Listens on ADDRESS (127.0.0.1 unless given; another loopback address makes another
host for a client that counts connections per host) at PORT (a free port when not
given or 0), prints "PORT <n>", forwards to 127.0.0.1:TARGET_PORT.
"""
import asyncio
import sys
import time

CHUNK = 65536


class Link:
    def __init__(self, rate):
        self.rate = rate
        self.free_at = time.monotonic()

    async def take(self, size):
        # One queue for every connection: the link's bandwidth is shared.
        now = time.monotonic()
        start = max(now, self.free_at)
        self.free_at = start + size / self.rate
        if self.free_at > now:
            await asyncio.sleep(self.free_at - now)


async def pump(reader, writer, link):
    try:
        while data := await reader.read(CHUNK):
            if link is not None:
                await link.take(len(data))
            writer.write(data)
            await writer.drain()
    except (ConnectionError, asyncio.CancelledError):
        pass
    finally:
        writer.close()


async def main():
    target = int(sys.argv[1])
    link = Link(float(sys.argv[2]))
    port = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    address = sys.argv[4] if len(sys.argv) > 4 else "127.0.0.1"

    async def handle(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(pump(client_reader, server_writer, None), pump(server_reader, client_writer, link))

    server = await asyncio.start_server(handle, address, port)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


asyncio.run(main())
