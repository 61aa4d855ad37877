#!/usr/bin/perl
# pad_and_checksum_pe.pl PROGRAM...: makes each unsigned Windows program (PE
# file) ready for an Authenticode signature that can be taken off again: pads
# the file with zeros to a multiple of 8 bytes, the alignment a signature is
# appended at, and sets the PE checksum of the padded file. Signing then adds
# nothing but the signature, and `osslsigncode remove-signature` of the signed
# program gives back these bytes exactly. The same input always gives the same
# output, and a program already made ready is left as it is.
use strict;
use warnings;

sub fail { die "pad_and_checksum_pe.pl: $_[0]: $_[1]\n"; }

for my $path (@ARGV) {
  open(my $file, '<:raw', $path) or fail($path, "cannot read it: $!");
  my $bytes = do { local $/; <$file> };
  close($file);
  my $unchanged = $bytes;

  length($bytes) >= 0x40 && substr($bytes, 0, 2) eq 'MZ' or fail($path, 'not a Windows program');
  my $header = unpack('V', substr($bytes, 0x3c, 4));
  $header + 24 + 2 <= length($bytes) && substr($bytes, $header, 4) eq "PE\0\0"
    or fail($path, 'not a Windows program');
  my $optional = $header + 24;
  my $magic = unpack('v', substr($bytes, $optional, 2));
  # The certificate table is the fifth data directory, after 96 (PE32) or
  # 112 (PE32+) bytes of the optional header.
  my $directories = $magic == 0x10b ? 96 : $magic == 0x20b ? 112 : fail($path, 'unknown PE kind');
  my $certificates = $optional + $directories + 4 * 8;
  $certificates + 8 <= length($bytes) or fail($path, 'PE header cut short');
  my ($certificateOffset, $certificateSize) = unpack('VV', substr($bytes, $certificates, 8));
  $certificateOffset == 0 && $certificateSize == 0
    or fail($path, 'already signed: pad and checksum the program before signing it');

  $bytes .= "\0" x ((8 - length($bytes) % 8) % 8);
  # The checksum: the file's 16-bit words summed with the carry folded back
  # in, the checksum field itself counting as zero, plus the file's length.
  my $checksumAt = $optional + 64;
  substr($bytes, $checksumAt, 4, "\0\0\0\0");
  my $sum = 0;
  for (my $at = 0; $at < length($bytes); $at += 65536) {
    $sum += $_ for unpack('v*', substr($bytes, $at, 65536));
    $sum = ($sum & 0xffff) + ($sum >> 16) while $sum > 0xffff;
  }
  substr($bytes, $checksumAt, 4, pack('V', ($sum + length($bytes)) & 0xffffffff));

  next if $bytes eq $unchanged;
  # In place: the program keeps its mode.
  open($file, '+<:raw', $path) or fail($path, "cannot write it: $!");
  print $file $bytes or fail($path, "cannot write it: $!");
  close($file) or fail($path, "cannot write it: $!");
}
